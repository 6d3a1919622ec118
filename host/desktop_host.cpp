/*
 * Answers the Java calls that the engine makes to its Android host, so that video export also
 * works on the desktop. Two tables describe the callable methods and feed both the registration
 * and the listing. Each plugin call is recorded, then passed to act(), which prepares the song on
 * a background thread, joins it to the recording, stores the result in the gallery and posts
 * success or failure back to the engine. mutex_ guards the call list and song data, prepare_mutex_
 * the running jobs. Those jobs lock mutex_, so never wait for one while holding it; they don't
 * touch prepare_mutex_.
 */
#include "host/desktop_host.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

#include "host/video_finishing.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/bridge/android_basics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/native_textures.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/files/stale_files.hpp"
#include "platform/files/unique_name.hpp"
#include "platform/record/mp4_recorder.hpp"

namespace tavo {

namespace {

// One row drives three things: the JNI signature, the number of leading arguments the handler
// skips, and the entry in host_calls(). A wrong count or flag therefore changes the signature
// under which the method is registered.
struct PluginMethod {
    const char* name;
    int texts;  // Java strings after the activity
    // True when the first Java parameter is the Activity, which the handler leaves out of the
    // recorded texts.
    bool activity = true;
    const char* meaning = "";
};

// Every static method of com.root.bridge.AndroidPluginClass.
constexpr PluginMethod plugin_methods[] = {
    {"InitilizeAppData", 11, false,
     "the launch scene hands the host its configuration (catalogue links, app id, tags)"},
    {"LuanchApp", 0, true, "the preview is ready: the host takes over and drives it"},
    {"DisableFooter", 1, true, "a load began: the host greys its bottom bar"},
    {"EnableFooter", 1, true, "a load ended: the host's bottom bar works again"},
    {"ActivateFooter", 1, true, "a catalogue closed: the host shows its bottom bar"},
    {"CroppingSizeIs", 1, true, "the size code of a video work, for the host's crop tool"},
    {"VideoZoomSliderValue", 2, true, "the video zoom slider's lowest and highest value"},
    {"EditInput", 1, true, "open the text editor on these texts (EditableTextData JSON)"},
    {"NoEditableTextPanel", 1, true, "the work has no texts to edit"},
    {"SetTextData", 1, true, "open the slideshow text editor on these texts (moviedetails JSON)"},
    {"OpenFramePanel", 0, true, "open the host's frame gallery"},
    {"OpenStickerPanel", 0, true, "open the host's sticker gallery"},
    {"FavourtiteTemplateManager", 0, true, "the user toggled the template as a favourite"},
    {"mShowBackFromPreviewDailog", 0, true, "ask the user whether to leave the preview"},
    {"LoadVideo", 0, true, "back in the preview after an export: show the new video"},
    {"ResetSlideshowSound", 0, true, "the user asked for the slideshow theme's own song back"},
    {"prepareSongForCreateVideo", 5, true,
     "cut the song to its trim ahead of an export (song, folder, file, origin, length)"},
    {"createVideo", 4, true,
     "lay the song under the silent recording and store the video (song, folder, file, origin)"},
    {"WithAudiocreateVideo", 2, true,
     "store the recording, which has its sound, as the video (folder, file)"},
    {"RefressGellary", 1, true, "the gallery should show this new file"},
};

struct CapturingMethod {
    const char* name;  // the constructor is "Capturing", as the host records it
    const char* signature;
    const char* meaning;
};

// The capture class's methods, for the recorder's host-capturer mode (older Android versions).
constexpr CapturingMethod capturing_methods[] = {
    {"Capturing", "(Landroid/content/Context;II)V",
     "a capturer on a screen of this width and height (the recording's size comes with "
     "initCapturing)"},
    {"initCapturing", "(IIII)V", "the recording's width, height, frame rate and kbit/s"},
    {"startCapturing", "(Ljava/lang/String;)V", "start recording into this file"},
    {"captureFrame", "(I)V", "record the frame of this texture"},
    {"stopCapturing", "()V", "finish the file; the system then asks for createVideo"},
    {"getDirectoryDCIM", "()Ljava/lang/String;", "static: the folder where finished videos go"},
};

// Looks the signature up in the table, so that registration and host_calls() can't disagree. A
// name without a row is a programming mistake and throws while the host is being constructed.
const char* capturing_signature(std::string_view name) {
    for (const CapturingMethod& method : capturing_methods) {
        if (name == method.name) {
            return method.signature;
        }
    }
    throw std::logic_error("no capture method " + std::string(name));
}

// Builds the JNI descriptor from a row: two texts with an activity give
// "(Landroid/app/Activity;Ljava/lang/String;Ljava/lang/String;)V". The return type is void for
// every plugin method.
std::string plugin_signature(const PluginMethod& method) {
    std::string signature = "(";
    if (method.activity) {
        signature += "Landroid/app/Activity;";
    }
    for (int i = 0; i < method.texts; ++i) {
        signature += "Ljava/lang/String;";
    }
    return signature + ")V";
}

// Turns one Java argument into the text kept in the call list and handed to act(). The last branch
// takes the alternatives not named before it, so a new non-numeric type in the variant needs its
// own branch or std::to_string won't compile.
std::string java_value_text(const bridge::JavaValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                // Needs its own branch, since std::to_string would turn a bool into "1" or "0".
                return held ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return held;
            } else if constexpr (std::is_same_v<T, bridge::JavaObjectHandle>) {
                return held ? bridge::dotted_name(held->class_name()) : "null";
            } else {
                return std::to_string(held);
            }
        },
        value);
}

// A capturer of the older host: encodes the pictures it is given (by native texture id) into a
// silent MP4 file, one frame per call at its frame rate. Its bit rate is given in kbit/s.
class Capturing : public bridge::JavaObject {
  public:
    // A capture never stopped (its export ended first) leaves no file.
    ~Capturing() override {
        // stopCapturing clears the recorder after finishing, so one that is still here belongs to
        // a capture that was started and not stopped.
        if (recorder) {
            recorder->abandon();
        }
    }
    std::string class_name() const override { return "com/root/bridge/Capturing"; }

    int width = 0;
    int height = 0;
    int frame_rate = 30;
    int bit_rate_kbps = 3000;
    // Set only between a successful startCapturing and stopCapturing; the methods test it to know
    // whether a capture is running.
    std::unique_ptr<Mp4Recorder> recorder;
    // Filled in by the recorder's callback, and read by stopCapturing once it has waited for the
    // recorder.
    std::optional<RecordingResult> result;
    // Frames accepted so far in this capture, from which the next frame's time is computed.
    std::int64_t frames = 0;
    std::string output_path;
};

// The bridge hands methods a plain JavaObject, so the type is checked here. An object of another
// class ends in a Java exception, not in a bad cast.
Capturing& capturer_of(bridge::JavaObject& self) {
    auto* capturer = dynamic_cast<Capturing*>(&self);
    if (capturer == nullptr) {
        throw bridge::JavaException("java.lang.ClassCastException", "not a capturer");
    }
    return *capturer;
}

// Gives 0 both for a missing argument and for one that is not an int, so callers must cope with 0
// where it makes no sense, as with a frame rate.
int int_argument(const bridge::JavaArguments& arguments, std::size_t index) {
    const int* value = index < arguments.size() ? std::get_if<int>(&arguments[index]) : nullptr;
    return value ? *value : 0;
}

}  // namespace

// Waits for each background job before deleting its file: the job uses this object, and could
// write the file again after the removal. Holding prepare_mutex_ while waiting can't deadlock,
// because the jobs lock only mutex_.
DesktopHost::~DesktopHost() {
    // Songs prepared or copied for videos that were never finished go with the host.
    std::error_code ignored;
    std::lock_guard lock(prepare_mutex_);
    for (auto& [path, job] : preparing_) {
        // Waiting on a future without a job is undefined behaviour, and an entry can hold an empty
        // one if starting its thread threw.
        if (job.valid()) {
            job.wait();
        }
        std::filesystem::remove(path, ignored);
    }
    for (const auto& [song, copy] : template_songs_) {
        std::filesystem::remove(copy.path, ignored);
    }
}

// The handlers registered here capture this, so the host must stay at its address and alive for as
// long as the bridge may call them.
DesktopHost::DesktopHost(bridge::JavaBridge& bridge, Options options)
    : bridge_(bridge), options_(std::move(options)) {
    std::error_code ignored;
    if (!options_.gallery.empty()) {
        std::filesystem::create_directories(options_.gallery, ignored);
    }
    // on_toast is looked up at the time of the call, so it may be set after construction; until
    // then toasts are dropped.
    bridge::register_android_basics(bridge_, [this](const std::string& text, int) {
        if (on_toast) {
            on_toast(text);
        }
    });
    bridge_.set_static_field(bridge::activity_class, "currentActivity",
                             bridge::JavaObjectHandle(std::make_shared<bridge::JavaActivity>()));
    register_plugin_class();
    register_capturing_class();
}

// Returns a copy made under the lock, so the caller can go through it while further calls are
// being recorded.
std::vector<HostCall> DesktopHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Without a current engine the call keeps its default frame and time.
void DesktopHost::record(const std::string& name, std::vector<std::string> args) {
    HostCall call;
    if (Engine* engine = Engine::current()) {
        call.frame = engine->time().frame_count;
        call.time = engine->time().unscaled_time;
    }
    call.name = name;
    call.args = std::move(args);
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    // Runs after mutex_ is released, so a handler may call calls() and will find this call already
    // in it.
    if (on_call) {
        on_call(call);
    }
}

std::vector<HostCallInfo> DesktopHost::host_calls() {
    std::vector<HostCallInfo> calls;
    for (const PluginMethod& method : plugin_methods) {
        calls.push_back({plugin_class, method.name, plugin_signature(method), method.meaning});
    }
    for (const CapturingMethod& method : capturing_methods) {
        calls.push_back({capturing_class, method.name, method.signature, method.meaning});
    }
    return calls;
}

// Registers one generic handler per table row. Names without a branch in act() are only recorded,
// so a new method that needs no work takes just a new row.
void DesktopHost::register_plugin_class() {
    bridge::JavaClass plugin(plugin_class);
    for (const PluginMethod& method : plugin_methods) {
        std::string signature = plugin_signature(method);
        bool skip_activity = method.activity;
        std::string name = method.name;
        plugin.add_static_method(
            name, signature, [this, name, skip_activity](const bridge::JavaArguments& arguments) {
                std::vector<std::string> texts;
                // Index 0 is the activity where there is one. For createVideo the texts thus start
                // with the song, then folder, file and origin, and act() relies on these
                // positions.
                for (std::size_t i = skip_activity ? 1 : 0; i < arguments.size(); ++i) {
                    texts.push_back(java_value_text(arguments[i]));
                }
                // Recorded before acting, so that the call is in the list before any answer it
                // leads to is posted.
                record(name, texts);
                act(name, texts);
                return bridge::JavaValue{};
            });
    }
    bridge_.register_class(std::move(plugin));
}

void DesktopHost::register_capturing_class() {
    bridge::JavaClass capturing(capturing_class);
    capturing.add_constructor(
        capturing_signature("Capturing"), [this](const bridge::JavaArguments& arguments) {
            // Argument 0 is the Android context and is not recorded. The screen size is only
            // noted; the new capturer keeps its defaults until initCapturing.
            record("Capturing", {java_value_text(arguments[1]), java_value_text(arguments[2])});
            return bridge::JavaObjectHandle(std::make_shared<Capturing>());
        });
    // Makes the recording step shared by the capturer's instance methods. Each calls it first, so
    // a call that then throws is still in the list. The name is kept as a bare pointer, so pass
    // string literals only.
    auto instance_method = [this](const char* name) {
        // Records the call; the capturer's own work follows in each method.
        return [this, name](bridge::JavaObject&, const bridge::JavaArguments& arguments) {
            std::vector<std::string> texts;
            for (const auto& argument : arguments) {
                texts.push_back(java_value_text(argument));
            }
            record(name, std::move(texts));
            return bridge::JavaValue{};
        };
    };
    capturing.add_method("initCapturing", capturing_signature("initCapturing"),
                         [record_call = instance_method("initCapturing")](
                             bridge::JavaObject& self, const bridge::JavaArguments& arguments) {
                             record_call(self, arguments);
                             Capturing& capturer = capturer_of(self);
                             // These values reach the encoder only when startCapturing copies them
                             // into the recorder's settings, so initCapturing has to come first.
                             capturer.width = int_argument(arguments, 0);
                             capturer.height = int_argument(arguments, 1);
                             capturer.frame_rate = int_argument(arguments, 2);
                             capturer.bit_rate_kbps = int_argument(arguments, 3);
                             return bridge::JavaValue{};
                         });
    capturing.add_method(
        "startCapturing", capturing_signature("startCapturing"),
        [this, record_call = instance_method("startCapturing")](
            bridge::JavaObject& self, const bridge::JavaArguments& arguments) {
            record_call(self, arguments);
            Capturing& capturer = capturer_of(self);
            // A second start would replace the recorder of a capture still under way.
            if (capturer.recorder) {
                throw bridge::JavaException("java.lang.IllegalStateException", "already capturing");
            }
            Mp4RecorderSettings settings;
            settings.width = capturer.width;
            settings.height = capturer.height;
            settings.frame_rate = capturer.frame_rate > 0 ? capturer.frame_rate : 30;
            // Converts kbit/s to bit/s, so 3000 becomes 3000000. The cast comes before the
            // multiplication because an int would overflow above 2147483 kbit/s.
            settings.bit_rate = static_cast<std::int64_t>(capturer.bit_rate_kbps) * 1000;
            settings.output_path = bridge::java_text(arguments.at(0));
            settings.log = [this](const std::string& line) { host_log(line); };
            capturer.output_path = settings.output_path;
            // The same capturer can record again after a stop, so the outcome and frame count of
            // the previous capture must not carry over.
            capturer.result.reset();
            capturer.frames = 0;
            auto recorder = std::make_unique<Mp4Recorder>(
                settings, [&capturer](const RecordingResult& done) { capturer.result = done; });
            // The recorder moves into the capturer only once it is known to work. After a failure
            // the capturer still counts as not capturing, and a new start is possible.
            if (recorder->failed()) {
                // Copied out first, because the recorder that holds the message is destroyed on
                // the next line.
                std::string why = recorder->error();
                recorder.reset();
                capturer.result.reset();
                throw bridge::JavaException("java.io.IOException", why);
            }
            capturer.recorder = std::move(recorder);
            return bridge::JavaValue{};
        });
    capturing.add_method(
        "captureFrame", capturing_signature("captureFrame"),
        [record_call = instance_method("captureFrame")](bridge::JavaObject& self,
                                                        const bridge::JavaArguments& arguments) {
            record_call(self, arguments);
            Capturing& capturer = capturer_of(self);
            if (!capturer.recorder) {
                throw bridge::JavaException("java.lang.IllegalStateException", "not capturing");
            }
            std::shared_ptr<const PixelImage> picture =
                NativeTextures::find(int_argument(arguments, 0));
            if (!picture) {
                throw bridge::JavaException(
                    "java.lang.IllegalArgumentException",
                    "no texture " + std::to_string(int_argument(arguments, 0)));
            }
            // Time in nanoseconds, computed from the frame count so that rounding doesn't add up:
            // at 30 frames a second frame 1 is at 33333333 and frame 3 at exactly 100000000, where
            // adding steps would give 99999999. The lower bound of 1 prevents a division by zero.
            const std::int64_t at =
                capturer.frames * 1'000'000'000LL / std::max(capturer.frame_rate, 1);
            if (!capturer.recorder->commit_frame(std::move(picture), at)) {
                throw bridge::JavaException("java.lang.IllegalArgumentException",
                                            "frame refused: " + capturer.recorder->error());
            }
            // Counted only after the recorder took the frame, so a refused picture leaves no gap
            // and the next one gets its time.
            ++capturer.frames;
            return bridge::JavaValue{};
        });
    capturing.add_method(
        "stopCapturing", capturing_signature("stopCapturing"),
        [this, record_call = instance_method("stopCapturing")](
            bridge::JavaObject& self, const bridge::JavaArguments& arguments) {
            record_call(self, arguments);
            Capturing& capturer = capturer_of(self);
            // Stopping when nothing is being captured is recorded but otherwise does nothing.
            if (!capturer.recorder) {
                return bridge::JavaValue{};
            }
            capturer.recorder->finish();
            // The recorder must be done before its result is read, and before it is destroyed on
            // the next line.
            capturer.recorder->wait();
            capturer.recorder.reset();
            if (capturer.result && !capturer.result->success) {
                // The engine goes on to createVideo regardless: it is told why there is no file.
                std::lock_guard lock(mutex_);
                // create_video() looks the reason up by the recording's path. Both sides normalise
                // it, so "a/./b.mp4" and "a/b.mp4" are the same key.
                capture_failures_
                    [std::filesystem::path(capturer.output_path).lexically_normal().string()] =
                        capturer.result->error;
                throw bridge::JavaException("java.io.IOException", capturer.result->error);
            }
            return bridge::JavaValue{};
        });
    capturing.add_static_method("getDirectoryDCIM", capturing_signature("getDirectoryDCIM"),
                                [this](const bridge::JavaArguments&) {
                                    record("getDirectoryDCIM", {});
                                    return bridge::JavaValue{options_.gallery.string()};
                                });
    bridge_.register_class(std::move(capturing));
}

// ---- finishing a video ----------------------------------------------------------------------

void DesktopHost::host_log(const std::string& line) const {
    // With no engine running there is no log to write to, and the line is dropped.
    if (Engine* engine = Engine::current()) {
        engine->log().write(line);
    }
}

// Replaces any earlier choice. An empty path makes the trim apply to whichever song an export
// names, and an end not after the start means that no length was chosen.
void DesktopHost::choose_song(const std::string& path, double start, double end) {
    std::lock_guard lock(mutex_);
    song_ = SongChoice{path, start, end};
}

// Folders are searched in the order they were added, and the first match wins.
void DesktopHost::add_song_folder(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    options_.song_folders.push_back(folder);
}

void DesktopHost::note_message(const HostMessage& message) {
    if (message.method != "GetSelectedMusicPath") {
        return;
    }
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        std::size_t mark = message.text.find('?', from);
        // For the last part mark is npos; the count is then far too large, and substr cuts it to
        // the rest of the text.
        parts.push_back(message.text.substr(from, mark - from));
        if (mark == std::string::npos) {
            break;
        }
        from = mark + 1;
    }
    // A part that is absent or doesn't begin with a number counts as 0.
    auto seconds = [&](std::size_t index) {
        return index < parts.size() ? std::strtod(parts[index].c_str(), nullptr) : 0.0;
    };
    std::string path = parts[0];
    if (path.rfind("file://", 0) == 0) {
        path.erase(0, 7);
    }
    choose_song(path, seconds(1), seconds(2));
}

void DesktopHost::send(Engine& engine, HostMessage message) {
    // Must come before the post, which moves the message away.
    note_message(message);
    engine.post_message(std::move(message));
}

// Both export calls first make sure that a song found only in the archives exists as a file, since
// createVideo may come without a preparation before it. Taking the same song twice is harmless:
// the second call finds the copy and returns.
void DesktopHost::act(const std::string& name, const std::vector<std::string>& texts) {
    if (name == "prepareSongForCreateVideo") {
        if (texts.size() >= 3) {
            take_template_song(texts[0], texts[1], texts[2]);
        }
        prepare_song(texts);
    } else if (name == "createVideo") {
        if (texts.size() >= 3) {
            take_template_song(texts[0], texts[1], texts[2]);
        }
        create_video(texts);
        // Dropped only after create_video(), which may have to read the copy again if the early
        // preparation failed. This happens whether or not the video succeeded.
        if (!texts.empty()) {
            drop_template_song(texts[0]);
        }
    } else if (name == "WithAudiocreateVideo") {
        take_video_with_sound(texts);
    }
}

// For "clip.mp4" this gives ".clip.song.m4a" in the same folder. prepareSongForCreateVideo and
// createVideo find each other's work through this path, which is also the key in preparing_, so
// both must build it here.
std::filesystem::path DesktopHost::prepared_song_path(const std::filesystem::path& folder,
                                                      const std::string& file_name) {
    return folder / ("." + std::filesystem::path(file_name).stem().string() + ".song.m4a");
}

// Copies a theme's own song out of the open archives when its path is no file on disk. The clip is
// matched by the path's file name without extension, and template_songs_ then maps the engine's
// path to the copy.
void DesktopHost::take_template_song(const std::string& song_path,
                                     const std::filesystem::path& folder,
                                     const std::string& file_name) {
    Engine* engine = Engine::current();
    const std::string clip = std::filesystem::path(song_path).stem().string();
    {
        std::lock_guard lock(mutex_);
        if (!engine || clip.empty() || file_exists(song_path) || template_songs_.count(song_path)) {
            return;
        }
    }
    for (AssetArchive* archive : ArchiveLibrary::of(*engine).open_archives()) {
        for (const FileEntry& entry : archive->contents().audio_clips) {
            if (entry.name != clip) {
                continue;
            }
            // A dotted name built from the video's, keeping the clip's extension: for "clip.mp4"
            // and an entry ending in ".ogg" it is ".clip.template-song.ogg".
            const std::filesystem::path copy =
                folder /
                ("." + std::filesystem::path(file_name).stem().string() + ".template-song" +
                 std::filesystem::path(entry.file).extension().string());
            const std::vector<std::byte>& bytes = archive->contents().entry(entry.file);
            // Taken before the first byte is written and stored with the path, so the hold lasts
            // as long as the entry in template_songs_.
            FileHold hold = FileHold::open(copy, true);
            std::ofstream out(copy, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the stream, so the check below also catches a write that fails only
            // at the end.
            out.close();
            if (out) {
                std::lock_guard lock(mutex_);
                template_songs_[song_path] = HeldFile{copy, std::move(hold)};
            } else {
                std::error_code ignored;
                std::filesystem::remove(copy, ignored);
            }
            return;
        }
    }
}

// Takes the entry out under the lock and deletes the file after releasing it. The hold moves along
// into the local copy and so ends only after the removal.
void DesktopHost::drop_template_song(const std::string& song_path) {
    HeldFile copy;
    {
        std::lock_guard lock(mutex_);
        auto found = template_songs_.find(song_path);
        if (found == template_songs_.end()) {
            return;
        }
        copy = std::move(found->second);
        template_songs_.erase(found);
    }
    std::error_code ignored;
    std::filesystem::remove(copy.path, ignored);
}

// Tries the archive copy, the path itself, the same file name in each song folder, and finally the
// user's chosen song; it throws if none exists. Locks mutex_ itself, so callers must not hold it.
std::filesystem::path DesktopHost::resolve_song(const std::string& song_path) const {
    {
        std::lock_guard lock(mutex_);
        if (auto found = template_songs_.find(song_path); found != template_songs_.end()) {
            return found->second.path;
        }
    }
    std::string path = song_path;
    if (path.rfind("file://", 0) == 0) {
        path.erase(0, 7);
    }
    if (!path.empty() && file_exists(path)) {
        return path;
    }
    // Only the file name is kept, so a path that is valid on a phone can still match a song in a
    // desktop folder.
    const std::filesystem::path name = std::filesystem::path(path).filename();
    std::lock_guard lock(mutex_);
    for (const std::filesystem::path& folder : options_.song_folders) {
        if (!name.empty() && file_exists(folder / name)) {
            return folder / name;
        }
    }
    if (song_ && !song_->path.empty() && file_exists(song_->path)) {
        return song_->path;  // the song the user chose here, whatever name the engine gave it
    }
    throw finishing::FinishingError("the song '" + song_path + "' is not found");
}

// Runs on the background thread or directly from create_video(). The trim is copied under the
// lock, and the slow cutting happens after it is released.
void DesktopHost::write_prepared_song(const std::string& song_path,
                                      const std::filesystem::path& prepared,
                                      double length_hint) const {
    const std::filesystem::path song = resolve_song(song_path);
    double start = 0;
    double length = length_hint;
    {
        std::lock_guard lock(mutex_);
        if (song_) {
            std::error_code ignored;
            // Compares the files and not the spelling of their paths. If the comparison fails the
            // songs count as different, and the trim of another song isn't applied.
            bool same =
                song_->path.empty() || std::filesystem::equivalent(song_->path, song, ignored);
            if (same) {
                start = song_->start;
                // A choice from 5 to 20 gives 15 seconds. Without a usable end the length becomes
                // 0, which also replaces the hint.
                length = song_->end > song_->start ? song_->end - song_->start : 0;
            }
        }
    }
    finishing::write_song_span(song, start, length, prepared);
}

void DesktopHost::prepare_song(const std::vector<std::string>& texts) {
    if (texts.size() < 5) {
        return;
    }
    const std::filesystem::path prepared = prepared_song_path(texts[1], texts[2]);
    const std::string song_path = texts[0];
    // The length given is the whole clip's: the trim the user chose here wins.
    const double length = std::strtod(texts[4].c_str(), nullptr);
    std::lock_guard lock(prepare_mutex_);
    // Creates an empty entry on first use; the lock stays held until the new job is stored in it.
    std::future<PreparedSong>& job = preparing_[prepared.string()];
    if (job.valid()) {
        job.wait();  // for an earlier export of the same name, given up: never two writers
    }
    // Failures are returned as text and not thrown, so that create_video() can log them and try
    // once more. Everything but this is captured by value, because the arguments are gone by the
    // time the thread uses them.
    job = std::async(std::launch::async, [this, song_path, prepared, length]() -> PreparedSong {
        try {
            write_prepared_song(song_path, prepared, length);
            // Held until the video it is for is finished.
            return {{}, FileHold::open(prepared, false)};
        } catch (const std::exception& failure) {
            return {failure.what(), {}};
        }
    });
}

// The listener sees the answer before the engine gets it, and also when no engine is running.
void DesktopHost::answer(const std::string& method, const std::string& text) {
    HostMessage message{answer_object, method, text};
    if (on_answer) {
        on_answer(message);
    }
    if (Engine* engine = Engine::current()) {
        engine->post_message(std::move(message));
    }
}

// Returns the path actually reserved, which callers must report in place of the requested name. If
// joining the song throws, both source files are still there and the caller's catch removes them.
std::filesystem::path DesktopHost::store_in_gallery(const std::filesystem::path& recording,
                                                    const std::string& file_name, bool with_song,
                                                    const std::filesystem::path& prepared) {
    std::error_code made;
    std::filesystem::create_directories(options_.gallery, made);
    // Never replace a video already in the gallery, nor take the name another export (of this
    // process or another) is finishing under at the same moment.
    NameReservation stored({options_.gallery}, file_name);
    if (with_song) {
        finishing::lay_song_under(recording, prepared, stored.path());
        std::error_code ignored;
        std::filesystem::remove(prepared, ignored);
        std::filesystem::remove(recording, ignored);
    } else {
        finishing::move_file(recording, stored.path());
    }
    host_log("Desktop host: video stored: " + stored.path().string());
    return stored.path();
}

// Joins the prepared song to the silent recording and sends one answer, addAudioSuccess with the
// stored path or addAudioFail with the reason. It blocks until the song is ready.
void DesktopHost::create_video(const std::vector<std::string>& texts) {
    if (texts.size() < 4) {
        return;
    }
    const std::filesystem::path folder = texts[1];
    const std::string& file_name = texts[2];
    const std::filesystem::path recording = folder / file_name;
    const std::filesystem::path prepared = prepared_song_path(folder, file_name);
    try {
        if (!file_exists(recording)) {
            std::lock_guard lock(mutex_);
            auto failed = capture_failures_.find(recording.lexically_normal().string());
            // A failed capture left its reason under this path, which tells the user more than a
            // missing file would.
            throw finishing::FinishingError(failed != capture_failures_.end()
                                                ? failed->second
                                                : "no recording '" + recording.string() + "'");
        }
        std::future<PreparedSong> job;
        {
            std::lock_guard lock(prepare_mutex_);
            auto found = preparing_.find(prepared.string());
            if (found != preparing_.end()) {
                // The job is moved out of the map so that get() below can wait without
                // prepare_mutex_, leaving other preparations free to start.
                job = std::move(found->second);
                preparing_.erase(found);
            }
        }
        const bool prepared_early = job.valid();
        PreparedSong done = prepared_early ? job.get() : PreparedSong{};
        const std::string& failed = done.error;
        // The song is cut here if no job was started, if the job failed, or if its file has
        // disappeared since.
        if (!prepared_early || !failed.empty() || !file_exists(prepared)) {
            if (!failed.empty()) {
                host_log("Desktop host: song preparation failed, once more: " + failed);
            }
            write_prepared_song(texts[0], prepared, finishing::duration_seconds(recording));
            // done lives until the end of the try block, so the hold covers the song while
            // store_in_gallery() reads it.
            done.hold = FileHold::open(prepared, false);
        }
        answer("addAudioSuccess", store_in_gallery(recording, file_name, true, prepared).string());
    } catch (const std::exception& failure) {
        // Nothing of a video that cannot be finished stays: not the recording, not its song.
        std::error_code ignored;
        std::filesystem::remove(prepared, ignored);
        std::filesystem::remove(recording, ignored);
        host_log(std::string("Desktop host: createVideo failed: ") + failure.what());
        answer("addAudioFail", failure.what());
    }
}

// The recording already has its sound, so it is checked and moved without any song. An exception
// from either step deletes the recording and is answered with addAudioFail.
void DesktopHost::take_video_with_sound(const std::vector<std::string>& texts) {
    if (texts.size() < 2) {
        return;
    }
    const std::filesystem::path recording = std::filesystem::path(texts[0]) / texts[1];
    try {
        finishing::check_video_with_sound(recording);
        answer("addAudioSuccess", store_in_gallery(recording, texts[1], false, {}).string());
    } catch (const std::exception& failure) {
        std::error_code ignored;
        std::filesystem::remove(recording, ignored);
        host_log(std::string("Desktop host: WithAudiocreateVideo failed: ") + failure.what());
        answer("addAudioFail", failure.what());
    }
}

}  // namespace tavo
