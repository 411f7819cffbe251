/*
 * Builds the EnumFormat object offering raw video in each pixel format of FORMAT_NAMES, within a
 * range of sizes and frame rates, so a row added to that table is offered with no change here.
 */
#include "offered_format.h"

#include <spa/param/format.h>
#include <spa/param/param.h>
#include <spa/param/video/raw.h>

#include "format_names.h"

const spa_pod* build_offered_format(spa_pod_builder* builder)
{
    spa_pod_frame object;
    spa_pod_builder_push_object(builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);

    // An Enum choice's first value is its default; the rest are the choices,
    // in the order of preference.
    spa_pod_frame choice;
    // Writes only the key and its flags; the choice pushed next becomes its value, so nothing may
    // come between.
    spa_pod_builder_prop(builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(builder, &choice, SPA_CHOICE_Enum, 0);
    // Row 0 is written twice, as default and again as first alternative: nine rows give ten ids.
    spa_pod_builder_id(builder, FORMAT_NAMES[0].id);
    for (const FormatName& f : FORMAT_NAMES) spa_pod_builder_id(builder, f.id);
    spa_pod_builder_pop(builder, &choice);

    const spa_rectangle default_size = SPA_RECTANGLE(640, 480);
    const spa_rectangle min_size = SPA_RECTANGLE(160, 120);
    const spa_rectangle max_size = SPA_RECTANGLE(4096, 4096);
    const spa_fraction default_rate = SPA_FRACTION(30, 1);
    const spa_fraction min_rate = SPA_FRACTION(0, 1);
    const spa_fraction max_rate = SPA_FRACTION(120, 1);
    spa_pod_builder_add(builder,
                        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&default_size, &min_size, &max_size),
                        SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&default_rate, &min_rate, &max_rate), 0);
    // The pod lies in the builder's memory, so it must not outlive that buffer.
    return (const spa_pod*)spa_pod_builder_pop(builder, &object);
}
