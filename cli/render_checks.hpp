#pragma once
// What `tavo render` refuses rather than quietly ignore: each check returns the reason for the
// user, naming the input (empty when all is well). The first ones need only the inputs and run
// before anything is rendered; the last ones read what the preview built from the template.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/render_command.hpp"

namespace tavo {

class Engine;

// A filter is for one photo, a transition for several; the other would be ignored.
std::string choice_problem(const RenderOptions& options);
// One kind of video at a time (a template over photos or a video, a fast transition, a
// slideshow), and no flag that only another kind reads.
std::string kind_problem(const RenderOptions& options);
// Each photo that cannot be read or decoded, with the decoder's reason, one a line.
std::string photo_problem(const std::vector<std::filesystem::path>& photos);
// The template is in its archive and has a variant for the size code.
std::string template_problem(Engine& engine, const RenderOptions& options);
// The song's length in seconds into `seconds`, read as the engine reads it; or why it cannot be
// played (too long, truncated, not a sound), naming the file.
std::string song_problem(const std::filesystem::path& song, double& seconds);
// The length of the template's own song, when it carries one that plays.
std::optional<double> template_song_seconds(Engine& engine, const RenderOptions& options);
// The frame "ARCHIVE?NAME" is a template of its archive.
std::string frame_problem(Engine& engine, const std::string& frame);

// A fast transition: its scene is in its archive, the ratio is one it has, and no choice of a
// beat template is given with it.
std::string fast_transition_problem(Engine& engine, const RenderOptions& options);

// After the template has loaded in the preview: the photos it could not load by its own log
// lines, the chosen filter or transition is in the catalogue, the transition shows every photo.
std::string logged_photo_problem(const std::vector<std::string>& log_lines);
std::string catalogue_problem(const RenderOptions& options);
std::string shown_photos_problem(const RenderOptions& options);

}  // namespace tavo
