// Composing a 720x1280 frame of the demo kind against encoding such frames with libx264, in one
// run on the same cores; plus the kernels behind the render-target format choice and the text
// cache.
#include <benchmark/benchmark.h>
#include <pixman.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/render/cairo_handles.hpp"
#include "platform/render/compositor.hpp"
#include "platform/render/effects.hpp"
#include "platform/render/frame.hpp"
#include "platform/render/kernels.hpp"

namespace {

using namespace tavo;
using namespace tavo::render;

// Builds synthetic scenes and times the work of turning them into video frames. The same demo
// scene feeds whole-frame composing, the particle comparison and, converted to YUV, the encoder,
// so their costs relate to the same pictures. Other benchmarks isolate single choices by running
// two or more ways over equal input: tinting, target storage and text caching. Setup stays outside
// the timed loops. A reporter gathers times by benchmark name, and main turns two of them into a
// summary line that scripts can parse.
constexpr int frame_width = 720;
constexpr int frame_height = 1280;
constexpr int distinct_frames = 30;

// --- the demo's pictures -----------------------------------------------------------------

// A photo-like picture: smooth colour fields with fine grain, as photos have.
TextureHandle photo(int width, int height, unsigned seed) {
    PixelImage image(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            auto channel = [&](double value) {
                return static_cast<std::uint32_t>(
                    std::clamp(static_cast<int>(value * 255) + grain(random), 0, 255));
            };
            const std::uint32_t r = channel(0.5 + 0.4 * std::sin(6 * u + 3 * v + seed));
            const std::uint32_t g = channel(0.5 + 0.4 * std::sin(4 * v - 2 * u + 1));
            const std::uint32_t b = channel(0.5 + 0.4 * std::cos(5 * u * v + 2));
            image.row(y)[x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return Texture::from_image(std::move(image));
}

// An overlay with transparent parts: a frame border, a vignette, light leaks, a pattern.
TextureHandle overlay(int width, int height, int kind) {
    PixelImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Coordinates run from -0.5 to just under 0.5, with zero at the centre, so the shapes
            // keep their proportions at any size.
            const double u = static_cast<double>(x) / width - 0.5;
            const double v = static_cast<double>(y) / height - 0.5;
            double alpha = 0, r = 1, g = 1, b = 1;
            switch (kind) {
                case 0:  // border
                    alpha = (std::abs(u) > 0.44 || std::abs(v) > 0.46) ? 0.9 : 0;
                    r = 0.95, g = 0.85, b = 0.6;
                    break;
                case 1:  // vignette
                    // Clear in the middle and darkest in the corners: at the centre -0.1 clamps to
                    // 0, while at a corner 0.5 * 2.2 - 0.1 gives 1.0, which is held to 0.8.
                    alpha = std::clamp((u * u + v * v) * 2.2 - 0.1, 0.0, 0.8);
                    r = g = b = 0;
                    break;
                case 2:  // light leak
                    // Strongest at 20% of the width and 15% of the height, with alpha 0.6, and
                    // gone at a distance of 0.4 from there.
                    alpha = std::clamp(0.6 - std::hypot(u + 0.3, v + 0.35) * 1.5, 0.0, 1.0);
                    r = 1, g = 0.5, b = 0.2;
                    break;
                default:  // diagonal stripes
                    alpha = std::fmod(std::abs(u * 9 + v * 5), 1.0) < 0.15 ? 0.25 : 0;
                    break;
            }
            const auto a = static_cast<std::uint32_t>(alpha * 255);
            // Colours are stored multiplied by alpha. A border pixel has alpha 229, so its red of
            // 0.95 is stored as 217. Rounding down keeps each channel no larger than alpha, as
            // premultiplied pixels require.
            auto premultiplied = [a](double c) { return static_cast<std::uint32_t>(c * a); };
            image.row(y)[x] =
                a << 24 | premultiplied(r) << 16 | premultiplied(g) << 8 | premultiplied(b);
        }
    }
    return Texture::from_image(std::move(image));
}

// A round white spot whose alpha falls with the square of the distance left to the edge. All four
// channels are equal, which is premultiplied white, so a tint alone decides the particle's colour.
TextureHandle spark(int size) {
    PixelImage image(size, size);
    const float half = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Adding 0.5 samples pixel centres, which makes the spot symmetric for even sizes too.
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            // Beyond the radius the value would turn negative; holding it at 0 leaves the corners
            // transparent.
            const float d = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
            const auto a = static_cast<std::uint32_t>(d * d * 255);
            image.row(y)[x] = a << 24 | a << 16 | a << 8 | a;
        }
    }
    return Texture::from_image(std::move(image));
}

// Textures are made once with the object and shared by the lists, so list() creates no pictures,
// just drawing instructions.
struct Demo {
    TextureHandle background = photo(1080, 1920, 1);
    TextureHandle user_photo = photo(1200, 1600, 2);
    std::vector<TextureHandle> overlays = {
        overlay(frame_width, frame_height, 0), overlay(frame_width, frame_height, 1),
        overlay(frame_width, frame_height, 2), overlay(frame_width, frame_height, 3)};
    TextureHandle particle = spark(64);

    // The scene at frame `index`: a beat pulses the photo's scale, the tone and the gradient,
    // particles drift and spin, the lights wander.
    DrawList list(int index) const {
        const float t = index / 30.0f;
        // Two beats a second, so one takes 15 frames, and the value stays between 0 and 1. The 30
        // distinct frames hold two whole beats.
        const float beat = 0.5f + 0.5f * std::sin(t * 2 * 3.14159f * 2);
        DrawList list;
        list.clear = Colour{0, 0, 0, 1};
        const Rectangle full{0, 0, frame_width, frame_height};
        // 1080x1920 and 720x1280 have the same proportions, so the background fills the frame
        // without distortion.
        list.add(Picture{background, {}, full});
        // The user's photo, scaled by the beat about the centre: drawn through its transform.
        list.add(EffectBegin{Tone{ToneMode::Sepia, 0.2f + 0.6f * beat}, {}});
        Picture photo_picture{user_photo, {}, fit_preserving_aspect(full, 1200.0f / 1600)};
        photo_picture.scale_once = false;
        const double scale = 1.0 + 0.04 * beat;
        // Read from the right: move the centre to the origin, scale, move back. The point (360,
        // 640) stays put, while at scale 1.04 the left edge x = 0 goes to -14.4.
        list.add(photo_picture, Affine2D::translation(360, 640) * Affine2D::scaling(scale, scale) *
                                    Affine2D::translation(-360, -640));
        list.add(EffectEnd{});
        list.add(Picture{overlays[1], {}, full});
        // add() returns the stored item, so the blend is set on the entry already in the list.
        list.add(Picture{overlays[2], {}, full}).blend = Blend::Additive;
        list.add(EffectBegin{
            Gradient{Colour{1, 0.4f, 0.8f, 1}, Colour{0.3f, 0.6f, 1, 1}, 0, {0, 0}, 90 * t}, full});
        list.add(Picture{overlays[3], {}, full});
        list.add(EffectEnd{});
        list.add(Picture{overlays[0], {}, full});
        list.add(Glow{{200 + 80 * std::sin(t), 400}, 260, Colour{1, 0.7f, 0.3f, 1}, 0.6f * beat});
        list.add(Glow{{520, 900 + 60 * std::cos(t)}, 180, Colour{0.3f, 0.6f, 1, 1}, 0.5f});
        ParticleBatch batch{particle, {}, Colour{1, 0.9f, 0.8f, 1}};
        batch.particles.reserve(2000);
        // Seeding anew in each call gives particle i the same start, speed and base size at each
        // index, so it moves smoothly from frame to frame instead of jumping about.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0, 1);
        for (int i = 0; i < 2000; ++i) {
            const float x = unit(random) * frame_width, y = unit(random) * frame_height;
            const float speed = 20 + 60 * unit(random);
            const float size = 6 + 30 * unit(random) * unit(random) * (1 + 0.3f * beat);
            // Odd particles spin and even ones stay upright, so both kinds are drawn. The extra
            // random draw depends on i and not on the time, which keeps the random sequence
            // aligned between frames.
            const float spin = i % 2 ? 90 * t + 360 * unit(random) : 0;
            batch.particles.push_back(
                {{x + 10 * std::sin(t + i),
                  std::fmod(y - speed * t + frame_height, static_cast<float>(frame_height))},
                 size,
                 Colour{0.6f + 0.4f * unit(random), 0.6f + 0.4f * unit(random), 1,
                        0.4f + 0.6f * unit(random)},
                 spin});
        }
        list.add(std::move(batch)).blend = Blend::Additive;
        // Markup, a right-to-left script and a script with complex shaping are all present, so the
        // text cost is not that of plain Latin letters alone.
        const char* texts[4] = {"<b>Happy Birthday</b>", "<i>with love</i>",
                                "<span foreground='#ffd080'>తెలుగు</span> · عيد سعيد",
                                "<span size='x-large'>2026</span>"};
        for (int i = 0; i < 4; ++i) {
            // The boxes start at y = 120, 380, 640 and 900, and the sizes go down from 56 to 38.
            TextLabel label{texts[i], {}, {40, 120.0f + 260 * i, 640, 120}};
            label.style.size = 56 - 6 * i;
            label.style.alignment = HorizontalAlignment::Centre;
            // Only the alpha follows the beat; text and style are the same at each index.
            label.colour = Colour{1, 1, 1, 0.7f + 0.3f * beat};
            list.add(label);
        }
        return list;
    }
};

// Built on first use and shared, const because several benchmarks read it.
const Demo& demo() {
    static const Demo instance;
    return instance;
}

// --- composing ---------------------------------------------------------------------------

void BM_ComposeDemoFrame(benchmark::State& state) {
    Compositor compositor;
    // The lists are built ahead, so the loop times rendering and not the making of 2000 particles.
    std::vector<DrawList> lists;
    for (int i = 0; i < distinct_frames; ++i) {
        lists.push_back(demo().list(i));
    }
    PixelImage frame(frame_width, frame_height);
    int index = 0;
    for (auto _ : state) {
        compositor.render(lists[index], frame);
        // Called once after each rendered frame, so the compositor's per-frame bookkeeping is part
        // of the measured time.
        compositor.next_frame();
        benchmark::DoNotOptimize(frame.pixels.data());
        index = (index + 1) % distinct_frames;
    }
    state.counters["threads"] = compositor.threads();
}
// Real time, because the compositor may spread the work over threads whose CPU time the main
// thread's clock would miss.
BENCHMARK(BM_ComposeDemoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The second constructor argument limits the compositor to one thread. One fixed list is drawn
// again and again, so unlike the case above the scene does not change between iterations.
void BM_ComposeDemoFrameOneThread(benchmark::State& state) {
    Compositor compositor({}, 1);
    const DrawList list = demo().list(3);
    PixelImage frame(frame_width, frame_height);
    for (auto _ : state) {
        compositor.render(list, frame);
        compositor.next_frame();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_ComposeDemoFrameOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- particles: the batch's own path against one general picture per particle ------------

DrawList particles_only(bool as_pictures) {
    DrawList list = demo().list(3);
    DrawList result;
    result.clear = Colour{0, 0, 0, 1};
    for (const DrawItem& item : list.items) {
        const auto* batch = std::get_if<ParticleBatch>(&item.content);
        if (!batch) {
            continue;
        }
        if (!as_pictures) {
            // The copied item brings its additive blend along; the pictures below have to set it
            // themselves.
            result.items.push_back(item);
            continue;
        }
        for (const Particle& particle : batch->particles) {
            const float half = particle.size / 2;
            // The box is centred on the origin, so that the rotation turns the particle about its
            // own middle before the translation moves it into place.
            Picture picture{
                batch->texture,
                {},
                {-half, -half, particle.size, particle.size},
                Colour{particle.colour.r * batch->tint.r, particle.colour.g * batch->tint.g,
                       particle.colour.b * batch->tint.b, particle.colour.a * batch->tint.a}};
            picture.scale_once = particle.rotation == 0;
            result
                .add(picture, Affine2D::translation(particle.position.x, particle.position.y) *
                                  Affine2D::rotation_degrees(particle.rotation))
                .blend = Blend::Additive;
        }
    }
    return result;
}

// Both variants run on one thread, so the comparison shows the work itself and not how well it
// spreads over cores.
void compose_particles(benchmark::State& state, bool as_pictures) {
    Compositor compositor({}, 1);
    const DrawList list = particles_only(as_pictures);
    PixelImage frame(frame_width, frame_height);
    for (auto _ : state) {
        compositor.render(list, frame);
        compositor.next_frame();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
void BM_Particles2000Batch(benchmark::State& state) {
    compose_particles(state, false);
}
void BM_Particles2000AsPictures(benchmark::State& state) {
    compose_particles(state, true);
}
BENCHMARK(BM_Particles2000Batch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Particles2000AsPictures)->Unit(benchmark::kMillisecond);

// --- tinted and turned pictures: the one-pass sampler against the pixman passes ----------

// A picture the pixman way: the source through a per-channel tint into scratch pixels, then
// onto the target with the tint's alpha; bilinear through `to_target` unless it is a whole-pixel
// shift.
void pixman_tinted_picture(const Canvas& canvas, const PixelBox& area, const PixelImage& image,
                           const Affine2D& to_target, const Colour& tint, bool clamp_edges) {
    PixmanImage source(pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                                const_cast<std::uint32_t*>(image.pixels.data()),
                                                image.width * 4));
    int source_x = area.left, source_y = area.top;
    // A pure shift needs no filter, just an offset into the source: for the panel, area.left is 20
    // and x0 is 20, so reading starts at texel 0. The offsets must be whole numbers here, as the
    // casts drop fractions.
    if (to_target.xx == 1 && to_target.yy == 1 && to_target.xy == 0 && to_target.yx == 0) {
        source_x -= static_cast<int>(to_target.x0);
        source_y -= static_cast<int>(to_target.y0);
    } else {
        // pixman's transform goes from target positions back to source positions, hence the
        // inverse.
        const Affine2D i = to_target.inverse();
        pixman_f_transform_t matrix{{{i.xx, i.xy, i.x0}, {i.yx, i.yy, i.y0}, {0, 0, 1}}};
        pixman_transform_t fixed;
        // pixman samples with 16.16 fixed-point matrices, so the floating-point one has to be
        // converted first.
        pixman_transform_from_pixman_f_transform(&fixed, &matrix);
        pixman_image_set_transform(source.get(), &fixed);
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // Padding repeats the edge texels, which keeps straight edges solid. Without it, samples
    // outside count as transparent, so the edges of a turned picture fade out.
    pixman_image_set_repeat(source.get(), clamp_edges ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
    // Maps 0 to 1 onto 0 to 65535 and rounds down: 0.85 becomes 55704.
    auto sixteen = [](float value) { return static_cast<std::uint16_t>(value * 65535.0f); };
    const pixman_color_t colours{sixteen(tint.r), sixteen(tint.g), sixteen(tint.b), 65535};
    const pixman_color_t alpha{sixteen(tint.a), sixteen(tint.a), sixteen(tint.a), sixteen(tint.a)};
    PixmanImage colour_mask(pixman_image_create_solid_fill(&colours));
    // With component alpha each mask channel multiplies its own source channel. Without it pixman
    // would use the mask's alpha alone, which is full, and the colour tint would have no effect.
    pixman_image_set_component_alpha(colour_mask.get(), 1);
    PixmanImage alpha_mask(pixman_image_create_solid_fill(&alpha));
    // The buffer keeps its capacity between calls, so repeated iterations do not pay for
    // allocation. It must be sized before the image below is made, because that image points into
    // it.
    thread_local std::vector<std::uint32_t> scratch;
    scratch.assign(static_cast<std::size_t>(area.width()) * area.height(), 0);
    PixmanImage tinted(pixman_image_create_bits(PIXMAN_a8r8g8b8, area.width(), area.height(),
                                                scratch.data(), area.width() * 4));
    pixman_image_composite32(PIXMAN_OP_SRC, source.get(), colour_mask.get(), tinted.get(), source_x,
                             source_y, 0, 0, 0, 0, area.width(), area.height());
    PixmanImage target(pixman_image_create_bits(PIXMAN_a8r8g8b8, canvas.width, canvas.height,
                                                canvas.pixels, canvas.stride * 4));
    // The scratch image starts at its own origin and lands at the area's corner. The alpha mask
    // fades all channels together, so the pixels stay premultiplied.
    pixman_image_composite32(PIXMAN_OP_OVER, tinted.get(), alpha_mask.get(), target.get(), 0, 0, 0,
                             0, area.left, area.top, area.width(), area.height());
}

// The destination is given before the transform, which then maps it onto the canvas. The image is
// held by value, so it outlives the temporary texture it is taken from.
struct TintedCase {
    PixelImage image;
    int canvas_width, canvas_height;
    Rectangle destination;
    Affine2D transform;
};

// A 128x128 photo turned 30 degrees and scaled 2.2 times: its box is about 385x385.
TintedCase turned_case() {
    return {photo(128, 128, 3)->image(),
            400,
            400,
            {-64, -64, 128, 128},
            Affine2D::translation(200, 200) * Affine2D::rotation_degrees(30) *
                Affine2D::scaling(2.2, 2.2)};
}

// A 760x260 panel drawn texel for texel.
TintedCase panel_case() {
    return {photo(760, 260, 4)->image(), 800, 300, {20, 20, 760, 260}, {}};
}

// All four factors are below 1 and differ, so neither the colour tint nor the alpha can be
// skipped.
const Colour bench_tint{0.9f, 0.55f, 0.35f, 0.85f};

// Runs one case through either path on the same canvas. The canvas is not reset, so each iteration
// blends over the result of the one before.
void tinted_picture(benchmark::State& state, const TintedCase& c, bool sampler) {
    PixelImage frame = photo(c.canvas_width, c.canvas_height, 5)->image();
    const Canvas canvas{frame.pixels.data(), frame.width, frame.height, frame.width};
    // Computed before the loop for the pixman version and for the pixel count; the sampler gets
    // the whole canvas as its bounds instead.
    const PixelBox area = picture_area(c.transform, c.destination).intersect(canvas.bounds());
    // Maps image texels to the canvas. No scaling to the destination's size is included, so the
    // destination must be as large as the image, as it is in both cases.
    const Affine2D to_target =
        c.transform * Affine2D::translation(c.destination.x, c.destination.y);
    for (auto _ : state) {
        if (sampler) {
            composite_picture(canvas, canvas.bounds(),
                              PictureSource{&c.image,
                                            false,
                                            {0, 0, static_cast<float>(c.image.width),
                                             static_cast<float>(c.image.height)}},
                              c.destination, c.transform, bench_tint, Blend::Alpha, Fill{});
        } else {
            pixman_tinted_picture(canvas, area, c.image, to_target, bench_tint,
                                  c.transform.axis_aligned());
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    // Counts the pixels of the covered box, so the report also shows pixels per second: 760 * 260
    // = 197,600 an iteration for the panel. For the turned photo the box includes its empty
    // corners.
    state.SetItemsProcessed(state.iterations() * area.width() * area.height());
}

void BM_TurnedTintedSampler(benchmark::State& state) {
    tinted_picture(state, turned_case(), true);
}
void BM_TurnedTintedPixman(benchmark::State& state) {
    tinted_picture(state, turned_case(), false);
}
void BM_PanelTintedSampler(benchmark::State& state) {
    tinted_picture(state, panel_case(), true);
}
void BM_PanelTintedPixman(benchmark::State& state) {
    tinted_picture(state, panel_case(), false);
}
BENCHMARK(BM_TurnedTintedSampler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurnedTintedPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelTintedSampler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelTintedPixman)->Unit(benchmark::kMicrosecond);

// --- encoding the same kind of frames ------------------------------------------------------

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Renders the distinct demo frames and converts them to the encoder's pixel format ahead of time,
// so that neither composing nor conversion enters the encoding time.
std::vector<std::unique_ptr<AVFrame, FrameDeleter>> yuv_frames() {
    Compositor compositor;
    std::vector<std::unique_ptr<AVFrame, FrameDeleter>> frames;
    SwsContext* convert =
        sws_getContext(frame_width, frame_height, AV_PIX_FMT_BGRA, frame_width, frame_height,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    PixelImage frame(frame_width, frame_height);
    for (int i = 0; i < distinct_frames; ++i) {
        compositor.render(demo().list(i), frame);
        std::unique_ptr<AVFrame, FrameDeleter> yuv(av_frame_alloc());
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = frame_width;
        yuv->height = frame_height;
        // Format and size must be set before this call, which works out the plane sizes from them.
        av_frame_get_buffer(yuv.get(), 0);
        const auto* source = reinterpret_cast<const std::uint8_t*>(frame.pixels.data());
        const int stride = frame_width * 4;
        sws_scale(convert, &source, &stride, 0, frame_height, yuv->data, yuv->linesize);
        frames.push_back(std::move(yuv));
    }
    sws_freeContext(convert);
    return frames;
}

void BM_EncodeFrameX264(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        state.SkipWithError("libx264 is not available");
        return;
    }
    // Prepared after the codec lookup, so a machine without libx264 does not spend time rendering.
    auto frames = yuv_frames();
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    // The settings must be in place before avcodec_open2, which reads them.
    context->width = frame_width;
    context->height = frame_height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 30};
    context->framerate = AVRational{30, 1};
    context->bit_rate = 5909760;
    // 90 frames at 30 a second.
    context->gop_size = 90;                                    // a key frame every 3 seconds
    av_opt_set(context->priv_data, "preset", "superfast", 0);  // as the recorder
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        state.SkipWithError("libx264 does not open");
        return;
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::int64_t pts = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        AVFrame* frame = frames[pts % distinct_frames].get();
        // Time stamps keep rising by one tick of 1/30 s although the pictures repeat: pts 31 shows
        // frame 1 again. The encoder needs increasing stamps, so the picture index cannot serve as
        // one.
        frame->pts = pts++;
        avcodec_send_frame(context.get(), frame);
        // One frame in does not mean one packet out: the encoder holds frames back at first and
        // may return none. The loop takes whatever is ready and stops when more input is needed.
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            bytes += packet->size;
            av_packet_unref(packet.get());
        }
    }
    // For comparison, the requested bit rate allows 5,909,760 / 30, or about 197 kbit a frame. The
    // check avoids dividing by zero when no frame was sent.
    state.counters["kbit_per_frame"] = pts > 0 ? 8.0 * bytes / pts / 1000 : 0;
}
BENCHMARK(BM_EncodeFrameX264)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- render-target storage: 32-bit work buffer quantised once, or 16-bit images -----------

void composite_full_layer(pixman_format_code_t format, bool quantise, benchmark::State& state) {
    // Keeping the handle keeps the pixels alive while the pixman image below points at them.
    const TextureHandle layer = demo().overlays[1];
    std::vector<std::uint32_t> buffer(frame_width * frame_height, 0xff203040u);
    // The buffer is sized for 32-bit pixels in either case; with 16-bit ones a row takes 1440
    // bytes, and half the buffer is used.
    const int stride = format == PIXMAN_r5g6b5 ? frame_width * 2 : frame_width * 4;
    pixman_image_t* target =
        pixman_image_create_bits(format, frame_width, frame_height, buffer.data(), stride);
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, frame_width, frame_height,
        const_cast<std::uint32_t*>(layer->image().pixels.data()), frame_width * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0,
                                 frame_width, frame_height);
        if (quantise) {
            quantise_565(buffer.data(), frame_width, PixelBox{0, 0, frame_width, frame_height});
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Unreferencing frees pixman's own structures; the pixels belong to the vector and the
    // texture.
    pixman_image_unref(source);
    pixman_image_unref(target);
}

void BM_LayerInto32Bit(benchmark::State& state) {
    composite_full_layer(PIXMAN_a8r8g8b8, false, state);
}
// The difference from the case above is the price of quantising once a layer.
void BM_LayerInto32BitThenQuantise(benchmark::State& state) {
    composite_full_layer(PIXMAN_a8r8g8b8, true, state);
}
// Here pixman must widen each 16-bit target pixel, blend and narrow it again, for each layer
// drawn.
void BM_LayerInto565(benchmark::State& state) {
    composite_full_layer(PIXMAN_r5g6b5, false, state);
}
BENCHMARK(BM_LayerInto32Bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerInto32BitThenQuantise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerInto565)->Unit(benchmark::kMicrosecond);

// The quantising step by itself over a full frame, which is what a 32-bit work buffer costs once
// however many layers went into it.
void BM_Quantise565Frame(benchmark::State& state) {
    std::vector<std::uint32_t> buffer(frame_width * frame_height, 0xff345678u);
    for (auto _ : state) {
        quantise_565(buffer.data(), frame_width, PixelBox{0, 0, frame_width, frame_height});
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_Quantise565Frame)->Unit(benchmark::kMicrosecond);

// Showing a 5-6-5 target as a picture: opaque 32-bit copies, 16-bit widens on every read.
void BM_ShowTargetFrom32Bit(benchmark::State& state) {
    std::vector<std::uint32_t> source(frame_width * frame_height, 0xff345678u);
    std::vector<std::uint32_t> destination(frame_width * frame_height);
    // The x8 format has no alpha, so pixman knows the source is opaque and can turn the blend into
    // a plain copy.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, frame_width, frame_height,
                                                 source.data(), frame_width * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame_width, frame_height,
                                                 destination.data(), frame_width * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, frame_width,
                                 frame_height);
        benchmark::DoNotOptimize(destination.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}
void BM_ShowTargetFrom565(benchmark::State& state) {
    std::vector<std::uint16_t> source(frame_width * frame_height, 0x1234);
    std::vector<std::uint32_t> destination(frame_width * frame_height);
    // pixman takes a pointer to 32-bit words whatever the format, hence the cast. The stride is in
    // bytes and must be a multiple of 4, as 1440 is.
    pixman_image_t* s =
        pixman_image_create_bits(PIXMAN_r5g6b5, frame_width, frame_height,
                                 reinterpret_cast<std::uint32_t*>(source.data()), frame_width * 2);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame_width, frame_height,
                                                 destination.data(), frame_width * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, frame_width,
                                 frame_height);
        benchmark::DoNotOptimize(destination.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_ShowTargetFrom32Bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowTargetFrom565)->Unit(benchmark::kMicrosecond);

// --- text: a cached label against shaping it every frame ---------------------------------

void BM_TextLabelUnchanged(benchmark::State& state) {
    TextCache cache;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.rasterised("<b>Happy Birthday</b>", TextStyle{}, 0));
        // Advances the cache once per lookup, as if each iteration were a drawn frame.
        cache.next_frame();
    }
    state.counters["shapings"] = static_cast<double>(cache.shapings());
}
void BM_TextLabelChangedEveryFrame(benchmark::State& state) {
    TextCache cache;
    int count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.rasterised(
            "<b>Happy Birthday " + std::to_string(count++ % 1000) + "</b>", TextStyle{}, 0));
        cache.next_frame();
    }
}
BENCHMARK(BM_TextLabelUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLabelChangedEveryFrame)->Unit(benchmark::kMicrosecond);

// Collects each benchmark's real time per iteration in milliseconds for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the summary is parsed
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Failed or skipped runs are left out, so main finds no entry for them and prints no
            // ratio.
            if (!run.error_occurred && run.iterations > 0) {
                // The adjusted time is in the benchmark's own unit. Dividing by the unit's
                // multiplier gives seconds, and 1e3 makes milliseconds: 250 microseconds become
                // 0.25. With repetitions, aggregates get names with a suffix, so the plain name
                // holds the last single run.
                milliseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                    1e3;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

}  // namespace

// The --png option is taken out before the benchmark library reads the rest; the program name in
// argv[0] stays first, as the library expects.
int main(int argc, char** argv) {
    std::string png;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--png=", 0) == 0) {
            png = argument.substr(6);
        } else {
            arguments.push_back(argv[i]);
        }
    }
    // Keeps libav's informational messages out of the output.
    av_log_set_level(AV_LOG_ERROR);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!png.empty()) {
        // Drawn after the benchmarks, with a compositor of its own, so writing the picture does
        // not affect the times. Messages go to stderr, apart from the summary.
        Compositor compositor;
        PixelImage frame(frame_width, frame_height);
        compositor.render(demo().list(5), frame);
        write_png(frame, png,
                  [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    }
    // UseRealTime() adds "/real_time" to a benchmark's name, so these keys must change if that
    // setting does.
    const auto compose = reporter.milliseconds.find("BM_ComposeDemoFrame/real_time");
    const auto encode = reporter.milliseconds.find("BM_EncodeFrameX264/real_time");
    // Both times are needed; when a filter or an error leaves one out, the line is not printed.
    if (compose != reporter.milliseconds.end() && encode != reporter.milliseconds.end()) {
        // Composing in 5 ms against encoding in 10 ms prints 0.500; below 1 means that composing
        // is the cheaper of the two.
        std::printf("render render_vs_encode=%.3f frame_ms=%.3f\n",
                    compose->second / encode->second, compose->second);
    }
    benchmark::Shutdown();
    return 0;
}
