// What the PipeWire registry tells of the capture stream's links, watched on
// the capture loop: whether each link into the stream agreed on a format,
// and, for a camera named on the command line, whether the stream holds that
// camera and no other.
#pragma once

#include <stdint.h>

#include <pipewire/pipewire.h>

// What a named camera's stream does after a check.
enum LinkAction {
    LINK_KEEP,     // as it is
    LINK_LET_GO,   // disconnect: linked to another camera
    LINK_CONNECT,  // connect (again): the named camera is there and not linked
};

// Starts the watch on a fresh connection, the old one dropped; target is the
// named camera (node.name or object.serial), empty for any. False when the
// registry cannot be had.
bool registry_watch(pw_core* core, pw_stream* stream, const char* target);
// Forgets the connection's nodes and links, before its core goes.
void registry_drop();

// own: the stream's node id, SPA_ID_INVALID while it is disconnected.
// Linked, and from the named camera alone.
bool registry_linked_to_target(uint32_t own);
// A link into the stream found no format both ends read, and none has agreed
// on one since, while both ends are there.
bool registry_link_failed(uint32_t own);
// Some link comes into the stream.
bool registry_linked(uint32_t own);
// A link has come into the stream since it connected, there still or not.
bool registry_was_linked(uint32_t own);
// How many sources of pictures have appeared since the watch began.
uint32_t registry_sources_seen();
// The named camera's rule, every check; connected_at_ns is when the stream
// last connected, on CLOCK_MONOTONIC.
LinkAction registry_named_action(uint32_t own, bool connected, int64_t connected_at_ns, int64_t now_ns);
