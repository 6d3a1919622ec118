/*
 * Gathers what a host program can exchange with the system and prints it as text or as one JSON
 * object. The scene files are walked against the type registry to find objects whose components
 * have methods, and the payload records and host calls are added from their own tables. One filter
 * then picks what the OBJECT argument names, or everything without it, into four lists of
 * pointers, which both output forms read. The registry has to be filled before the scenes are
 * parsed, and the gathered lists must stay unchanged while the pointers are in use.
 */
#include "cli/messages_command.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli/library_log.hpp"
#include "cli/options.hpp"
#include "cli/system_types.hpp"
#include "fasttransition/transition_records.hpp"
#include "host/desktop_host.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/type_registry.hpp"
#include "slideshow/video_maker_data.hpp"
#include "template/payloads.hpp"

namespace tavo {

namespace {

constexpr const char* description =
    R"(Lists what a host program can send and read, from the system's own tables: every host message
the scenes take (object, method, the form of its text, what it does), the host calls the system
makes, and the payload records with their keys. OBJECT (a scene object, a component type such
as SynchronizeScale, or a record such as UserData) shows only that one, with its fields: each
with what it means and, where it applies, the range it is meant to hold.)";

// A component on a scene object that takes host messages there.
struct Receiver {
    std::string object;
    // Not owned. Compared by address, here and in messages_command, to tell whether two components
    // have the same type.
    const TypeInfo* type = nullptr;
    // The file names without extension, each once, in the sorted order the files are read.
    std::vector<std::string> scenes;
};

// A record's reflected fields paired with its default values. The two are joined by name: a
// field's default is looked up in `defaults` under the field's own name.
struct PayloadRecord {
    const TypeInfo* type = nullptr;
    std::string name;
    Json defaults;  // a fresh record as written
};

// Writes out a freshly made T to obtain the defaults, so they follow the struct and need no second
// table. `name` replaces the reflected type name when the record should be shown under another
// one; null keeps the reflected name.
template <class T>
PayloadRecord payload(const char* name = nullptr) {
    const TypeInfo& type = record_type<T>();
    return {&type, name ? name : type.name, to_json(T{})};
}

// The records hosts write into messages and read back from calls.
std::vector<PayloadRecord> payload_records() {
    // The output keeps this order. The last record is shown with a prefix, yet `tavo messages
    // moviedetails` still finds it, because names() also accepts the part after the last dot.
    return {payload<UserData>(),
            payload<MultipleImagesData>(),
            payload<FastTransitionImagesData>(),
            payload<EditableTextData>(),
            payload<TextData>(),
            payload<transitionData>(),
            payload<moviedetails>("Quillon.moviedetails")};
}

// Walks a node and then its children, so a parent's receivers come before those of the objects
// below it. Results are merged into `receivers` across calls, which is why the caller passes the
// same vector for every scene.
void collect(const ObjectNode& node, const std::string& scene, std::vector<Receiver>& receivers) {
    for (const ComponentNode& component : node.components) {
        // A component may have no resolved type, so the pointer is tested before its methods are
        // read. Types without methods take no messages and are left out.
        if (!component.type || component.type->methods.empty()) {
            continue;
        }
        // The same object name with the same type is one receiver. If it occurs in two scenes it
        // gets one entry listing both; two such objects within one scene also fall together, and
        // the scene is named once.
        auto known = std::find_if(receivers.begin(), receivers.end(), [&](const Receiver& r) {
            return r.object == node.name && r.type == component.type;
        });
        if (known == receivers.end()) {
            receivers.push_back({node.name, component.type, {scene}});
        } else if (std::find(known->scenes.begin(), known->scenes.end(), scene) ==
                   known->scenes.end()) {
            known->scenes.push_back(scene);
        }
    }
    for (const ObjectNode& child : node.children) {
        collect(child, scene, receivers);
    }
}

// Every scene's objects with components that declare host-callable methods, scene by scene.
std::vector<Receiver> scene_receivers(const std::filesystem::path& content,
                                      const TypeRegistry& types) {
    // directory_iterator throws when the folder cannot be opened, and parse_file may fail too;
    // messages_command catches both and ends with exit 2.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(content / "scenes")) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified, so without the sort the list could differ from one machine
    // to another.
    std::sort(files.begin(), files.end());
    std::vector<Receiver> receivers;
    for (const std::filesystem::path& file : files) {
        // The tree can go after each turn of the loop: receivers hold copies of the names and
        // pointers to the types, not to the nodes.
        ObjectTree tree = ObjectTree::parse_file(file.string(), types);
        for (const ObjectNode& root : tree.roots) {
            collect(root, file.stem().string(), receivers);
        }
    }
    return receivers;
}

// Gives "none" for a method that takes no text, whatever its argument field holds, "text" when it
// takes some but has no form written down, and otherwise that form.
std::string argument_of(const MethodInfo& method) {
    if (!method.takes_text) {
        return "none";
    }
    return method.argument.empty() ? "text" : method.argument;
}

// An empty text becomes null in JSON, so a program can tell an absent description from a real one;
// the text output uses or_none for the same case.
Json optional_text(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// The description key is there for every field, null if empty, but the range key only when the
// field has one, as an array of minimum and maximum.
Json field_json(const FieldInfo& field) {
    Json line = {{"name", field.name}, {"description", optional_text(field.description)}};
    if (field.range) {
        line["range"] = {field.range->minimum, field.range->maximum};
    }
    return line;
}

Json component_json(const TypeInfo& type) {
    // Started as an explicit array, so a type without fields gives [] and not null.
    Json fields = Json::array();
    for (const FieldInfo& field : type.fields) {
        fields.push_back(field_json(field));
    }
    Json methods = Json::array();
    for (const MethodInfo& method : type.methods) {
        // A braced list of pairs that each begin with a string becomes a JSON object, so this adds
        // one object and not an array of pairs.
        methods.push_back({{"method", method.name},
                           {"argument", argument_of(method)},
                           {"meaning", optional_text(method.description)}});
    }
    return {{"type", type.name}, {"fields", fields}, {"methods", methods}};
}

// One flat entry per method, repeating the object, type and scenes, so a program can search the
// list without following nested levels.
Json messages_json(const Receiver& receiver) {
    Json lines = Json::array();
    for (const MethodInfo& method : receiver.type->methods) {
        lines.push_back({{"object", receiver.object},
                         {"type", receiver.type->name},
                         {"scenes", receiver.scenes},
                         {"method", method.name},
                         {"argument", argument_of(method)},
                         {"meaning", optional_text(method.description)}});
    }
    return lines;
}

Json record_json(const PayloadRecord& record) {
    Json keys = Json::array();
    for (const FieldInfo& field : record.type->fields) {
        Json key = field_json(field);
        // The record is const, and the const operator[] of this JSON library requires the key to
        // exist. Each reflected field must therefore be written by to_json under the same name;
        // print_record depends on this too.
        key["default"] = record.defaults[field.name];
        keys.push_back(key);
    }
    return {{"name", record.name}, {"keys", keys}};
}

Json call_json(const HostCallInfo& call) {
    return {{"class", call.java_class},
            {"name", call.name},
            {"signature", call.signature},
            {"meaning", optional_text(call.meaning)}};
}

// ---- text --------------------------------------------------------------------------------

std::string or_none(const std::string& text) {
    return text.empty() ? "no description" : text;
}

// Uses the JSON form of the number and drops a trailing ".0": 60.0 is dumped as "60.0" and shown
// as "60", while 0.25 stays "0.25".
std::string number(double value) {
    std::string text = Json(value).dump();
    if (text.size() > 2 && text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

// `default_value` is null for the fields of a component type, which have no default to show, and
// points into the record's defaults for a payload key.
void print_field(std::ostream& out, const FieldInfo& field, const Json* default_value) {
    out << "    " << field.name;
    if (default_value) {
        // Compact, on one line. Bytes that are not valid UTF-8 are replaced; the library's strict
        // handling would throw in the middle of the listing.
        out << " = " << default_value->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    out << "  " << or_none(field.description);
    if (field.range) {
        out << " [" << number(field.range->minimum) << " to " << number(field.range->maximum)
            << "]";
    }
    out << '\n';
}

void print_messages(std::ostream& out, const Receiver& receiver) {
    out << "  " << receiver.object << "  (" << receiver.type->name << "; ";
    for (std::size_t i = 0; i < receiver.scenes.size(); ++i) {
        out << (i ? ", " : "") << receiver.scenes[i];
    }
    out << ")\n";
    for (const MethodInfo& method : receiver.type->methods) {
        out << "    " << method.name << " (" << argument_of(method)
            << "): " << or_none(method.description) << '\n';
    }
}

void print_fields(std::ostream& out, const TypeInfo& type) {
    out << "  " << type.name << " fields:\n";
    if (type.fields.empty()) {
        // Keeps the heading from standing alone; the loop below then has nothing to do.
        out << "    none\n";
    }
    for (const FieldInfo& field : type.fields) {
        print_field(out, field, nullptr);
    }
}

void print_record(std::ostream& out, const PayloadRecord& record) {
    out << "  " << record.name << '\n';
    for (const FieldInfo& field : record.type->fields) {
        print_field(out, field, &record.defaults[field.name]);
    }
}

void print_call(std::ostream& out, const HostCallInfo& call) {
    out << "    " << call.name << " " << call.signature << ": " << or_none(call.meaning) << '\n';
}

// True for the full name or for exactly the part after its last dot, letter case included.
// "Quillon.moviedetails" is named by "moviedetails" but not by "Quillon".
bool names(const std::string& full, const std::string& asked) {
    if (full == asked) {
        return true;
    }
    std::size_t dot = full.rfind('.');
    return dot != std::string::npos && full.compare(dot + 1, std::string::npos, asked) == 0;
}

}  // namespace

int messages_command(const std::vector<std::string>& args) {
    bool as_json = false;
    std::filesystem::path content = TAVO_CONTENT_DIR;
    std::vector<std::string> objects;
    LogLevel level = LogLevel::quiet;
    Command command("messages", "[OBJECT] [OPTIONS]", description,
                    "Exit codes: 0 listed, 2 bad arguments or nothing of that name.");
    command.add_positional("OBJECT", objects, 1);
    command.add(switch_flag(
        "--json", "one JSON object for programs: messages, calls, records, components", as_json));
    command.add(
        folder_flag("--content", "the scenes (default: the source tree's content/)", content));
    for (Flag& flag : log_flags(level)) {
        command.add(std::move(flag));
    }
    if (std::optional<int> code = parse_or_exit(command, args)) {
        return *code;
    }
    // Comes before the scenes are read, so that lines logged while reading them follow the chosen
    // level.
    route_library_log(level);
    const std::string asked = objects.empty() ? std::string() : objects.front();

    // Declared ahead of everything that keeps TypeInfo pointers, so it is destroyed after them.
    TypeRegistry types;
    // Has to come before the scenes are parsed, since the parser is given this registry for the
    // component types.
    register_system_types(types);
    std::vector<Receiver> receivers;
    try {
        receivers = scene_receivers(content, types);
    } catch (const std::exception& failure) {
        std::cerr << "tavo messages: the scenes cannot be read: " << failure.what() << '\n';
        return 2;
    }
    // Kept in named locals that are not changed afterwards: the shown lists below hold pointers to
    // their elements.
    const std::vector<PayloadRecord> records = payload_records();
    const std::vector<HostCallInfo> calls = DesktopHost::host_calls();

    // What OBJECT names: the receivers on an object of that name or of that type, the type
    // itself, a record or a host call.
    std::vector<const Receiver*> shown_receivers;
    std::vector<const TypeInfo*> shown_types;
    std::vector<const PayloadRecord*> shown_records;
    std::vector<const HostCallInfo*> shown_calls;
    for (const Receiver& receiver : receivers) {
        // An object must be named in full, while a type may be given by the part after its last
        // dot.
        if (asked.empty() || receiver.object == asked || names(receiver.type->name, asked)) {
            shown_receivers.push_back(&receiver);
            // With an OBJECT, the types of the matching receivers are shown once each, even if
            // several objects share a type. Without one this is skipped, because the whole
            // registry is added below.
            if (!asked.empty() && std::find(shown_types.begin(), shown_types.end(),
                                            receiver.type) == shown_types.end()) {
                shown_types.push_back(receiver.type);
            }
        }
    }
    if (asked.empty()) {
        for (const auto& [name, type] : types.all()) {
            shown_types.push_back(type);
        }
    } else if (shown_types.empty()) {
        // Reached when no receiver matched, for example for a type that no scene object carries as
        // a message receiver; its fields can still be listed.
        if (const TypeInfo* type = types.find(asked)) {
            shown_types.push_back(type);
        }
    }
    for (const PayloadRecord& record : records) {
        if (asked.empty() || names(record.name, asked)) {
            shown_records.push_back(&record);
        }
    }
    for (const HostCallInfo& call : calls) {
        if (asked.empty() || call.name == asked) {
            shown_calls.push_back(&call);
        }
    }
    if (shown_receivers.empty() && shown_types.empty() && shown_records.empty() &&
        shown_calls.empty()) {
        std::cerr << "tavo messages: nothing is named " << asked
                  << " (a scene object, a component type, a record or a host call)\n";
        return 2;
    }

    if (as_json) {
        // The four keys are there even when a list is empty, so a reader of the JSON need not test
        // for them.
        Json all = {{"messages", Json::array()},
                    {"calls", Json::array()},
                    {"records", Json::array()},
                    {"components", Json::array()}};
        for (const Receiver* receiver : shown_receivers) {
            for (Json& line : messages_json(*receiver)) {
                all["messages"].push_back(std::move(line));
            }
        }
        for (const HostCallInfo* call : shown_calls) {
            all["calls"].push_back(call_json(*call));
        }
        for (const PayloadRecord* record : shown_records) {
            all["records"].push_back(record_json(*record));
        }
        for (const TypeInfo* type : shown_types) {
            all["components"].push_back(component_json(*type));
        }
        std::cout << all.dump(1, ' ', false, Json::error_handler_t::replace) << '\n';
        return 0;
    }

    std::ostream& out = std::cout;
    if (!shown_receivers.empty()) {
        out << "Host messages (object, method (its text): what it does):\n";
        for (const Receiver* receiver : shown_receivers) {
            print_messages(out, *receiver);
        }
    }
    if (!shown_calls.empty()) {
        out << "Host calls the system makes (name, Java signature: what the host is asked):\n";
        // A heading is printed when the class differs from that of the call before. Calls of one
        // class must therefore stand together in the table, or the heading appears again. The
        // pointer refers to an element of `calls`, which outlives the loop.
        const std::string* java_class = nullptr;
        for (const HostCallInfo* call : shown_calls) {
            if (!java_class || *java_class != call->java_class) {
                java_class = &call->java_class;
                out << "  " << *java_class << '\n';
            }
            print_call(out, *call);
        }
    }
    if (!shown_records.empty()) {
        out << "Payload records (key = default  meaning):\n";
        for (const PayloadRecord* record : shown_records) {
            print_record(out, *record);
        }
    }
    // Without an OBJECT the types are listed by name alone; their fields come only when something
    // is asked for.
    if (asked.empty()) {
        out << "Component types (`tavo messages TYPE` lists a type's fields):\n";
        std::string line = " ";
        for (const TypeInfo* type : shown_types) {
            // The test leaves out the space put before the name, so a line reaches 99 characters
            // at most: with 90 taken, a name of 8 still fits and one of 9 starts a new line. The
            // single space a line begins with, together with the one before the name, makes the
            // indent of two.
            if (line.size() + type->name.size() > 98) {
                out << line << '\n';
                line = " ";
            }
            line += " " + type->name;
        }
        // The loop prints a line when the next name no longer fits, so the last one is still
        // pending here.
        out << line << '\n';
    } else if (!shown_types.empty()) {
        out << "Fields (name  meaning [range]):\n";
        for (const TypeInfo* type : shown_types) {
            print_fields(out, *type);
        }
    }
    return 0;
}

}  // namespace tavo
