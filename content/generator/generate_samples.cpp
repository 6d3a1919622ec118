// Makes the bundled sample media: photos (PNG, and a large JPEG) and a song with a clear bass
// beat (WAV); with --template-songs, the own song of each bundled beat template (WAV, named
// after the template). Everything is drawn or synthesised here, so nothing is downloaded.
// With --video, a 10 s phone-like clip of a beach at sunset (a sailboat crossing, waves rolling,
// the sun going down), encoded to H.264 by the ffmpeg command line it is given.
//   generate_samples OUT_FOLDER
//   generate_samples --template-songs OUT_FOLDER
//   generate_samples --video FFMPEG WIDTH HEIGHT OUT.mp4
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// libjpeg's header expects size_t and FILE to be known already.
#include <jpeglib.h>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Palette {
    double top[3], bottom[3], spot[3];
};

// A photo-like picture: a sky gradient, soft discs of light, a horizon and a caption.
void draw_photo(cairo_t* cr, int width, int height, const Palette& colours, int seed,
                const std::string& caption) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, colours.top[0], colours.top[1], colours.top[2]);
    cairo_pattern_add_color_stop_rgb(sky, 1, colours.bottom[0], colours.bottom[1],
                                     colours.bottom[2]);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 14; ++i) {
        double x = unit(random) * width, y = unit(random) * height * 0.7;
        double radius = (0.04 + unit(random) * 0.12) * width;
        cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, 0, x, y, radius);
        cairo_pattern_add_color_stop_rgba(glow, 0, colours.spot[0], colours.spot[1],
                                          colours.spot[2], 0.7);
        cairo_pattern_add_color_stop_rgba(glow, 1, colours.spot[0], colours.spot[1],
                                          colours.spot[2], 0);
        cairo_set_source(cr, glow);
        cairo_arc(cr, x, y, radius, 0, 2 * pi);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    cairo_set_source_rgb(cr, colours.bottom[0] * 0.35, colours.bottom[1] * 0.35,
                         colours.bottom[2] * 0.35);
    cairo_move_to(cr, 0, height * 0.78);
    for (int x = 0; x <= width; x += width / 16) {
        cairo_line_to(cr, x, height * (0.72 + 0.06 * std::sin(x * 0.01 + seed)));
    }
    cairo_line_to(cr, width, height * (0.72 + 0.06 * std::sin(width * 0.01 + seed)));
    cairo_line_to(cr, width, height);
    cairo_line_to(cr, 0, height);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, width * 0.08);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_move_to(cr, width * 0.08, height * 0.92);
    cairo_show_text(cr, caption.c_str());
}

bool write_png(const std::filesystem::path& file, int width, int height, const Palette& colours,
               int seed, const std::string& caption) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    draw_photo(cr, width, height, colours, seed, caption);
    cairo_destroy(cr);
    bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

bool write_jpeg(const std::filesystem::path& file, int width, int height, const Palette& colours,
                int seed, const std::string& caption) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    draw_photo(cr, width, height, colours, seed, caption);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        cairo_surface_destroy(surface);
        return false;
    }
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, out);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (jpeg.next_scanline < jpeg.image_height) {
        const auto* pixels =
            reinterpret_cast<const std::uint32_t*>(data + jpeg.next_scanline * stride);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(pixels[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(pixels[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(pixels[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::fclose(out);
    cairo_surface_destroy(surface);
    return true;
}

// 30 s at 120 beats a minute: a kick on every beat (a falling 110 to 45 Hz sine that dies away
// in a quarter second), a soft hat between beats and a slow pentatonic tune above.
std::vector<float> synthesise_song(int rate, double seconds) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> stereo(frames * 2);
    const double beat = 0.5;
    const double tune[] = {440.0, 523.25, 587.33, 659.25, 783.99, 659.25, 587.33, 523.25};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    double kick_phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double since_beat = std::fmod(t, beat);
        double kick_frequency = 45 + 65 * std::exp(-since_beat * 30);
        kick_phase += 2 * pi * kick_frequency / rate;
        double kick = 0.9 * std::sin(kick_phase) * std::exp(-since_beat * 9);
        double since_hat = std::fmod(t + beat / 2, beat);
        double hat = 0.08 * noise(random) * std::exp(-since_hat * 60);
        double note = tune[static_cast<std::size_t>(t / (2 * beat)) % 8];
        double melody = 0.12 * std::sin(2 * pi * note * t) *
                        (0.6 + 0.4 * std::cos(pi * std::fmod(t, 2 * beat)));
        double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.5});
        auto left = static_cast<float>((kick + hat + melody * 0.9) * fade);
        auto right = static_cast<float>((kick + hat * 0.7 + melody) * fade);
        stereo[2 * i] = left;
        stereo[2 * i + 1] = right;
    }
    return stereo;
}

// ---- the beat templates' own songs ---------------------------------------------------------

double note_frequency(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// One bar's harmony: the bass note and the three notes of the chord above it (MIDI numbers).
struct Chord {
    int bass;
    int notes[3];
};

// A template song: four on the floor, a bass line on the off-beats, a pad, hats, a clap on two
// and four and a plucked arpeggio, over bars of the chord sequence. The kick carries the low
// band alone, so the beat detection sees one beat per kick.
struct SongStyle {
    double beats_per_minute;
    int bars;
    std::vector<Chord> chords;  // one per bar, repeated
    bool bouncing_bass;         // the bass alternates root and fifth; else stays on the root
    double hat_level;
    double clap_level;
    double pad_level;
    double arp_level;
    double bright;  // 0..1: how much upper harmonics the arpeggio and bass carry
    unsigned seed;
};

std::vector<float> synthesise_template_song(const SongStyle& style, int rate) {
    const double beat = 60.0 / style.beats_per_minute;
    const double seconds = style.bars * 4 * beat;
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> stereo(frames * 2);
    std::mt19937 random(style.seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    double kick_phase = 0;
    double hat_previous = 0;
    double clap_low = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const int bar = static_cast<int>(t / (4 * beat));
        const Chord& chord = style.chords[static_cast<std::size_t>(bar) % style.chords.size()];
        const double in_beat = std::fmod(t, beat);
        const int beat_index = static_cast<int>(t / beat) % 4;
        // The first and last bar are thinner: an intro and an ending around the groove.
        const bool full = bar > 0 && bar < style.bars - 1;

        // Every kick starts at the same phase, so that all of them read alike in the low band.
        const double kick_frequency = 46 + 110 * std::exp(-in_beat * 60);
        kick_phase = in_beat < 1.0 / rate ? 0 : kick_phase + 2 * pi * kick_frequency / rate;
        // Held for 70 ms, then gone within a quarter of a second.
        const double kick_envelope =
            std::exp(-std::max(0.0, in_beat - 0.07) * 16) * std::min(1.0, in_beat * rate / 24.0);
        const double kick = 0.95 * std::sin(kick_phase) * kick_envelope;

        // Bass: an octave above the kick's tail, short notes that leave the kick room.
        double bass = 0;
        if (full || bar == 0) {
            const double since = in_beat - beat / 2;
            if (since >= 0 && since < beat * 0.45) {
                const int fifth = style.bouncing_bass && beat_index % 2 == 1 ? 7 : 0;
                const double f = note_frequency(chord.bass + 12 + fifth);
                const double envelope = std::min(1.0, since * 200) * std::exp(-since * 7);
                const double wave = std::sin(2 * pi * f * t) +
                                    style.bright * 0.5 * std::sin(4 * pi * f * t) +
                                    style.bright * 0.25 * std::sin(6 * pi * f * t);
                bass = 0.17 * envelope * wave * (bar == 0 ? 0.5 : 1.0);
            }
        }

        // Hats: bright noise on every eighth, the off-beat ones louder.
        const double in_eighth = std::fmod(t, beat / 2);
        const double white = noise(random);
        const double high = white - hat_previous;
        hat_previous = white;
        const bool offbeat = std::fmod(t, beat) >= beat / 2;
        const double hat =
            style.hat_level * high * std::exp(-in_eighth * 55) * (offbeat ? 1.0 : 0.45);

        // Clap on two and four: noise through a soft low-pass, two quick hits.
        double clap = 0;
        if (full && (beat_index == 1 || beat_index == 3)) {
            clap_low += 0.35 * (white - clap_low);
            const double hit =
                std::exp(-in_beat * 22) + 0.6 * std::exp(-std::abs(in_beat - 0.012) * 400);
            clap = style.clap_level * clap_low * hit;
        }

        // Pad: the chord, slightly detuned left and right, swelling within each bar.
        const double in_bar = std::fmod(t, 4 * beat);
        const double swell = std::min(1.0, in_bar / (0.6 * beat)) *
                             (0.75 + 0.25 * std::cos(pi * in_bar / (4 * beat)));
        double pad_left = 0, pad_right = 0;
        for (int note : chord.notes) {
            const double f = note_frequency(note);
            pad_left += std::sin(2 * pi * f * 0.998 * t);
            pad_right += std::sin(2 * pi * f * 1.002 * t);
        }
        pad_left *= style.pad_level * swell / 3;
        pad_right *= style.pad_level * swell / 3;

        // Arpeggio: a pluck on each sixteenth, up the chord and an octave over it.
        double arp = 0;
        if (full) {
            const double sixteenth = beat / 4;
            const auto step = static_cast<std::size_t>(t / sixteenth);
            const int pattern[] = {0, 1, 2, 1, 0, 2, 1, 2};
            int note = chord.notes[pattern[step % 8]] + 12 * static_cast<int>((step / 8) % 2);
            const double since = std::fmod(t, sixteenth);
            const double f = note_frequency(note);
            const double pluck = std::exp(-since * 18);
            arp = style.arp_level * pluck *
                  (std::sin(2 * pi * f * t) + style.bright * 0.3 * std::sin(6 * pi * f * t));
        }

        const double fade = std::min({1.0, t / 0.02, (seconds - t) / 1.5});
        // Everything else ducks under the kick, which keeps the kick on top of the mix.
        const double duck = 1 - 0.6 * kick_envelope;
        const double left = kick + duck * (bass + hat * 0.8 + clap + pad_left + arp * 0.7);
        const double right = kick + duck * (bass + hat + clap * 0.9 + pad_right + arp);
        stereo[2 * i] = static_cast<float>(left * fade);
        stereo[2 * i + 1] = static_cast<float>(right * fade);
    }
    // Peaks at 0.95 of full scale.
    float peak = 0;
    for (float sample : stereo) {
        peak = std::max(peak, std::abs(sample));
    }
    if (peak > 0) {
        for (float& sample : stereo) {
            sample *= 0.95f / peak;
        }
    }
    return stereo;
}

// The bundled beat templates and their songs.
struct TemplateSong {
    const char* name;
    SongStyle style;
};

std::vector<TemplateSong> template_songs() {
    return {
        // Club night: 124 beats a minute in A minor, the bass on the off-beats.
        {"NeonPulse",
         {124,
          16,
          {{45, {57, 60, 64}}, {41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}},
          true,
          0.16,
          0.22,
          0.10,
          0.07,
          0.8,
          31}},
        // Warm and festive: 100 beats a minute in D major, the bass bouncing root to fifth.
        {"GoldenDust",
         {100,
          12,
          {{38, {62, 66, 69}}, {45, {61, 64, 69}}, {47, {62, 66, 71}}, {43, {62, 67, 71}}},
          false,
          0.10,
          0.15,
          0.12,
          0.09,
          0.3,
          53}},
    };
}

bool write_wav(const std::filesystem::path& file, const std::vector<float>& stereo, int rate) {
    std::ofstream out(file, std::ios::binary);
    auto word = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.put(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    const auto data_bytes = static_cast<std::uint32_t>(stereo.size() * 2);
    out.write("RIFF", 4);
    word(36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    word(16, 4);
    word(1, 2);
    word(2, 2);
    word(static_cast<std::uint32_t>(rate), 4);
    word(static_cast<std::uint32_t>(rate * 4), 4);
    word(4, 2);
    word(16, 2);
    out.write("data", 4);
    word(data_bytes, 4);
    for (float sample : stereo) {
        auto value =
            static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
        word(static_cast<std::uint16_t>(value), 2);
    }
    return static_cast<bool>(out);
}

// One frame of the beach clip at t seconds, in a width x height ARGB32 surface.
void draw_beach(cairo_t* cr, int width, int height, double t) {
    const double w = width, h = height;
    const double horizon = h * 0.58;
    const double dusk = t / 10;  // 0 .. 1 over the clip
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, horizon);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.16 - 0.06 * dusk, 0.18 - 0.08 * dusk, 0.45);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.95, 0.45 - 0.1 * dusk, 0.35);
    cairo_pattern_add_color_stop_rgb(sky, 1, 1.0, 0.75 - 0.15 * dusk, 0.35);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 0, 0, w, horizon);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    // The sun sinks toward the horizon.
    const double radius = std::min(w, h) * 0.11;
    const double sun_x = w * 0.62, sun_y = horizon - radius * 0.4 - (1 - dusk) * h * 0.16;
    cairo_pattern_t* glow = cairo_pattern_create_radial(sun_x, sun_y, 0, sun_x, sun_y, radius * 3);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.9, 0.6, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.6, 0.3, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    cairo_set_source_rgb(cr, 1, 0.88, 0.55);
    cairo_arc(cr, sun_x, sun_y, radius, 0, 2 * pi);
    cairo_fill(cr);
    // The sea, darker toward the shore, with rolling wave lines and the sun's path on it.
    cairo_pattern_t* sea = cairo_pattern_create_linear(0, horizon, 0, h);
    cairo_pattern_add_color_stop_rgb(sea, 0, 0.85, 0.45, 0.35);
    cairo_pattern_add_color_stop_rgb(sea, 0.35, 0.15, 0.25, 0.45);
    cairo_pattern_add_color_stop_rgb(sea, 1, 0.05, 0.10, 0.22);
    cairo_set_source(cr, sea);
    cairo_rectangle(cr, 0, horizon, w, h - horizon);
    cairo_fill(cr);
    cairo_pattern_destroy(sea);
    cairo_set_line_width(cr, std::max(2.0, h * 0.003));
    for (int line = 0; line < 14; ++line) {
        const double depth = (line + 1) / 15.0;
        const double y0 = horizon + (h - horizon) * depth * depth;
        const double phase = t * (1.5 + depth * 2) + line * 1.7;
        cairo_set_source_rgba(cr, 1, 0.85, 0.7, 0.15 + 0.3 * depth);
        cairo_move_to(cr, 0, y0);
        for (int x = 0; x <= width; x += std::max(1, width / 48)) {
            cairo_line_to(cr, x, y0 + std::sin(x * (0.004 / depth) + phase) * h * 0.006 * depth);
        }
        cairo_stroke(cr);
    }
    for (int glint = 0; glint < 24; ++glint) {
        const double y0 = horizon + (h - horizon) * (glint + 0.5) / 24;
        const double spread = radius * (0.4 + 1.6 * (glint + 0.5) / 24);
        const double shift = std::sin(t * 3 + glint * 2.1) * spread * 0.4;
        cairo_set_source_rgba(cr, 1, 0.85, 0.55, 0.5 - 0.015 * glint);
        cairo_rectangle(cr, sun_x - spread / 2 + shift, y0, spread, h * 0.004);
        cairo_fill(cr);
    }
    // A sailboat crossing from left to right, rocking on the waves.
    const double boat_x = -w * 0.15 + (w * 1.3) * t / 10;
    const double boat_y = horizon + (h - horizon) * 0.22;
    const double size = std::min(w, h) * 0.12;
    cairo_save(cr);
    cairo_translate(cr, boat_x, boat_y + std::sin(t * 2.4) * size * 0.05);
    cairo_rotate(cr, std::sin(t * 2.4 + 0.8) * 0.06);
    cairo_set_source_rgb(cr, 0.08, 0.06, 0.1);
    cairo_move_to(cr, -size * 0.6, 0);
    cairo_line_to(cr, size * 0.6, 0);
    cairo_line_to(cr, size * 0.42, size * 0.18);
    cairo_line_to(cr, -size * 0.42, size * 0.18);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 0, -size * 1.1);
    cairo_line_to(cr, size * 0.5, -size * 0.1);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, -size * 0.05, -size * 0.9);
    cairo_line_to(cr, -size * 0.45, -size * 0.1);
    cairo_line_to(cr, -size * 0.05, -size * 0.1);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
    // Gulls gliding across the sky.
    cairo_set_source_rgb(cr, 0.12, 0.08, 0.14);
    cairo_set_line_width(cr, std::max(2.0, size * 0.035));
    for (int bird = 0; bird < 5; ++bird) {
        const double bx = std::fmod(w * (0.1 + 0.23 * bird) + t * w * (0.03 + 0.01 * bird), w);
        const double by = horizon * (0.25 + 0.1 * std::sin(bird * 1.3 + t * 0.5));
        const double span = size * (0.22 + 0.04 * bird);
        const double flap = std::sin(t * 6 + bird) * span * 0.3;
        cairo_move_to(cr, bx - span, by - flap);
        cairo_curve_to(cr, bx - span * 0.5, by - span * 0.4, bx - span * 0.2, by - span * 0.2, bx,
                       by);
        cairo_curve_to(cr, bx + span * 0.2, by - span * 0.2, bx + span * 0.5, by - span * 0.4,
                       bx + span, by - flap);
        cairo_stroke(cr);
    }
}

// The beach clip through the ffmpeg command line, under a temporary name until it is whole.
bool write_beach_video(const std::string& ffmpeg, int width, int height,
                       const std::filesystem::path& out) {
    const std::filesystem::path partial = out.string() + ".partial.mp4";
    const std::string command = "'" + ffmpeg + "' -v error -y -f rawvideo -pix_fmt bgra -s " +
                                std::to_string(width) + "x" + std::to_string(height) +
                                " -r 30 -i - -c:v libx264 -preset veryfast -crf 23 -g 60 "
                                "-pix_fmt yuv420p -movflags +faststart -fflags +bitexact '" +
                                partial.string() + "'";
    FILE* encoder = popen(command.c_str(), "w");
    if (!encoder) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    bool ok = cairo_image_surface_get_stride(surface) == width * 4;
    for (int frame = 0; ok && frame < 300; ++frame) {
        draw_beach(cr, width, height, frame / 30.0);
        cairo_surface_flush(surface);
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
        ok = std::fwrite(cairo_image_surface_get_data(surface), 1, bytes, encoder) == bytes;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    ok = pclose(encoder) == 0 && ok;
    std::error_code failed;
    if (ok) {
        std::filesystem::rename(partial, out, failed);
    } else {
        std::filesystem::remove(partial, failed);
    }
    return ok && !failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--video") {
        const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
        if (width < 16 || height < 16 || width % 2 != 0 || height % 2 != 0) {
            std::fprintf(stderr, "generate_samples: the video's size must be even\n");
            return 2;
        }
        if (!write_beach_video(argv[2], width, height, argv[5])) {
            std::fprintf(stderr, "generate_samples: cannot write the video %s\n", argv[5]);
            return 1;
        }
        return 0;
    }
    const bool songs = argc == 3 && std::string(argv[1]) == "--template-songs";
    if (argc != 2 && !songs) {
        std::fprintf(stderr, "usage: generate_samples [--template-songs] OUT_FOLDER\n");
        return 2;
    }
    std::filesystem::path folder = argv[argc - 1];
    std::filesystem::create_directories(folder);
    const int rate = 48000;
    if (songs) {
        bool written = true;
        for (const TemplateSong& song : template_songs()) {
            written = write_wav(folder / (std::string(song.name) + ".wav"),
                                synthesise_template_song(song.style, rate), rate) &&
                      written;
        }
        if (!written) {
            std::fprintf(stderr, "generate_samples: cannot write into %s\n", folder.c_str());
            return 1;
        }
        return 0;
    }
    const Palette palettes[] = {
        {{0.98, 0.55, 0.30}, {0.45, 0.10, 0.35}, {1.0, 0.9, 0.6}},
        {{0.20, 0.55, 0.95}, {0.05, 0.15, 0.35}, {0.7, 0.9, 1.0}},
        {{0.55, 0.85, 0.45}, {0.10, 0.30, 0.20}, {1.0, 1.0, 0.7}},
        {{0.95, 0.40, 0.60}, {0.25, 0.05, 0.30}, {1.0, 0.8, 0.9}},
        {{0.30, 0.30, 0.55}, {0.05, 0.05, 0.15}, {0.9, 0.8, 1.0}},
        {{1.00, 0.80, 0.35}, {0.60, 0.25, 0.10}, {1.0, 1.0, 0.9}},
    };
    bool ok = true;
    for (int i = 0; i < 6; ++i) {
        ok = write_png(folder / ("photo_" + std::to_string(i + 1) + ".png"), 1080, 1920,
                       palettes[i], i, "Photo " + std::to_string(i + 1)) &&
             ok;
    }
    // A 12-megapixel phone photo for the load benchmark.
    ok = write_jpeg(folder / "photo_large.jpg", 3000, 4000, palettes[0], 11, "Large photo") && ok;
    ok = write_wav(folder / "song.wav", synthesise_song(rate, 30), rate) && ok;
    if (!ok) {
        std::fprintf(stderr, "generate_samples: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
