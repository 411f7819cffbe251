// The registry watch of the capture stream.
//
// A named camera is held to by watching the registry. The session manager
// links a stream whose target is missing to the default camera instead, and
// once a stream sits on the default it lets it follow the default. So
// pictures count only while every link into the stream comes from the named
// node; the stream lets go of any other camera, and connects afresh (a new
// node, with no history for the session manager) while the named camera is
// there but not linked.
//
// A camera whose formats and ours do not meet is linked all the same; the
// link alone tells, by going into its error state, so each link into the
// stream is bound to hear its state. The session manager destroys a failed
// link within milliseconds and links again, over and over, so a failure is
// remembered until a link into the stream agrees on a format or the camera
// it came from goes.
#include "registry.h"

#include <string>
#include <vector>

#include <spa/utils/string.h>

// What the registry tells of a node.
struct NodeEntry {
    uint32_t id;
    std::string name;    // node.name
    std::string serial;  // object.serial
    bool source;         // a camera or another stream of pictures
};

// A link; the ones into the stream are bound, to hear their state. Kept by
// pointer, since PipeWire holds on to the hook inside.
struct LinkEntry {
    uint32_t id;
    uint32_t output_node;
    uint32_t input_node;
    pw_proxy* proxy;  // null unless bound
    spa_hook listener;
};

// How long a fresh connection is left to the session manager to link
// before the stream connects once more; doubled after each try that brings
// no link (a node of that name that is no camera would otherwise have the
// stream reconnect twice a second for ever), back to the first when the
// named camera is linked or a node of its name appears.
static const int64_t LINK_WAIT_NS = 500000000;
static const int64_t LINK_WAIT_MAX_NS = 8000000000;

// PipeWire loop only. Made once and never freed: the loop thread still runs
// while the process ends.
struct Registry {
    pw_registry* registry = nullptr;
    spa_hook listener = {};
    pw_stream* stream = nullptr;
    std::string& target = *new std::string();  // empty: any camera
    std::vector<NodeEntry>& nodes = *new std::vector<NodeEntry>();
    std::vector<LinkEntry*>& links = *new std::vector<LinkEntry*>();
    int64_t link_wait_ns = LINK_WAIT_NS;
    uint32_t sources_seen = 0;
    // The last failed link's nodes; SPA_ID_INVALID when none.
    uint32_t failed_from = SPA_ID_INVALID, failed_into = SPA_ID_INVALID;
    uint32_t linked_into = SPA_ID_INVALID;  // the stream's node of the last link into it, gone or not
};

static Registry watch;

static bool is_target(const NodeEntry& node) { return node.name == watch.target || node.serial == watch.target; }

static const NodeEntry* find_node(uint32_t id)
{
    for (const NodeEntry& node : watch.nodes)
        if (node.id == id) return &node;
    return nullptr;
}

static void on_link_info(void* data, const pw_link_info* info)
{
    LinkEntry* link = (LinkEntry*)data;
    if (!info) return;
    if (info->state == PW_LINK_STATE_ERROR) {
        watch.failed_from = link->output_node;
        watch.failed_into = link->input_node;
    } else if (info->state >= PW_LINK_STATE_ALLOCATING && link->input_node == watch.failed_into) {
        watch.failed_from = watch.failed_into = SPA_ID_INVALID;
    }
}

static void forget_link(LinkEntry* link)
{
    if (link->proxy) {
        spa_hook_remove(&link->listener);
        pw_proxy_destroy(link->proxy);
    }
    delete link;
}

static void on_global(void*, uint32_t id, uint32_t, const char* type, uint32_t, const struct spa_dict* props)
{
    static const pw_link_events LINK_EVENTS = {PW_VERSION_LINK_EVENTS, on_link_info};
    if (!props) return;
    if (spa_streq(type, PW_TYPE_INTERFACE_Node)) {
        const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
        const char* serial = spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL);
        const char* media_class = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
        const bool source = spa_strstartswith(media_class, "Video/Source") ||
                            spa_streq(media_class, "Stream/Output/Video");
        watch.nodes.push_back({id, name ? name : "", serial ? serial : "", source});
        if (source) watch.sources_seen++;
        if (!watch.target.empty() && is_target(watch.nodes.back())) watch.link_wait_ns = LINK_WAIT_NS;
    } else if (spa_streq(type, PW_TYPE_INTERFACE_Link)) {
        uint32_t output_node = 0, input_node = 0;
        if (!spa_atou32(spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE), &output_node, 10) ||
            !spa_atou32(spa_dict_lookup(props, PW_KEY_LINK_INPUT_NODE), &input_node, 10))
            return;
        LinkEntry* link = new LinkEntry{id, output_node, input_node, nullptr, {}};
        // The session manager links the stream only once its node is there,
        // so the stream knows its id by now.
        if (input_node == pw_stream_get_node_id(watch.stream)) {
            watch.linked_into = input_node;
            link->proxy = (pw_proxy*)pw_registry_bind(watch.registry, id, type, PW_VERSION_LINK, 0);
            if (link->proxy) pw_proxy_add_object_listener(link->proxy, &link->listener, &LINK_EVENTS, link);
        }
        watch.links.push_back(link);
    }
}

static void on_global_remove(void*, uint32_t id)
{
    for (size_t i = watch.nodes.size(); i-- > 0;)
        if (watch.nodes[i].id == id) watch.nodes.erase(watch.nodes.begin() + (ptrdiff_t)i);
    if (id == watch.failed_from || id == watch.failed_into) watch.failed_from = watch.failed_into = SPA_ID_INVALID;
    for (size_t i = watch.links.size(); i-- > 0;) {
        if (watch.links[i]->id != id) continue;
        forget_link(watch.links[i]);
        watch.links.erase(watch.links.begin() + (ptrdiff_t)i);
    }
}

bool registry_watch(pw_core* core, pw_stream* stream, const char* target)
{
    static const pw_registry_events EVENTS = {PW_VERSION_REGISTRY_EVENTS, on_global, on_global_remove};
    watch.stream = stream;
    watch.target = target ? target : "";
    watch.link_wait_ns = LINK_WAIT_NS;
    watch.failed_from = watch.failed_into = SPA_ID_INVALID;
    watch.linked_into = SPA_ID_INVALID;
    watch.registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    if (!watch.registry) return false;
    pw_registry_add_listener(watch.registry, &watch.listener, &EVENTS, nullptr);
    return true;
}

void registry_drop()
{
    for (LinkEntry* link : watch.links) forget_link(link);
    watch.links.clear();
    watch.nodes.clear();
    if (watch.registry) {
        spa_hook_remove(&watch.listener);
        pw_proxy_destroy((pw_proxy*)watch.registry);
    }
    watch.registry = nullptr;
    watch.stream = nullptr;
}

// While the session manager moves the stream, the old link and the new one
// can both be there for a moment: one link from elsewhere is enough to refuse.
static bool linked_to_target(uint32_t own, bool* linked_elsewhere)
{
    bool linked = false;
    *linked_elsewhere = false;
    if (own == SPA_ID_INVALID) return false;
    for (const LinkEntry* link : watch.links) {
        if (link->input_node != own) continue;
        const NodeEntry* source = find_node(link->output_node);
        if (source && is_target(*source)) linked = true;
        else *linked_elsewhere = true;
    }
    return linked && !*linked_elsewhere;
}

bool registry_linked_to_target(uint32_t own)
{
    bool linked_elsewhere = false;
    return linked_to_target(own, &linked_elsewhere);
}

bool registry_link_failed(uint32_t own) { return own != SPA_ID_INVALID && own == watch.failed_into; }

bool registry_was_linked(uint32_t own) { return own != SPA_ID_INVALID && own == watch.linked_into; }

uint32_t registry_sources_seen() { return watch.sources_seen; }

bool registry_linked(uint32_t own)
{
    if (own == SPA_ID_INVALID) return false;
    for (const LinkEntry* link : watch.links)
        if (link->input_node == own) return true;
    return false;
}

// Lets go of any camera but the named one, and connects again while the
// named one is there and not linked (the session manager may have passed the
// stream over, or put it on another camera, before the camera was ready).
// Only a source of pictures counts as there: a stream cannot be linked to
// anything else, and would be connected again and again in vain.
LinkAction registry_named_action(uint32_t own, bool connected, int64_t connected_at_ns, int64_t now_ns)
{
    bool linked_elsewhere = false;
    if (linked_to_target(own, &linked_elsewhere)) {
        watch.link_wait_ns = LINK_WAIT_NS;
        return LINK_KEEP;
    }
    bool present = false;
    for (const NodeEntry& node : watch.nodes)
        if (node.source && node.id != own && is_target(node)) present = true;
    if (!present || now_ns - connected_at_ns < watch.link_wait_ns)
        return connected && linked_elsewhere ? LINK_LET_GO : LINK_KEEP;
    watch.link_wait_ns = watch.link_wait_ns * 2 < LINK_WAIT_MAX_NS ? watch.link_wait_ns * 2 : LINK_WAIT_MAX_NS;
    return LINK_CONNECT;
}
