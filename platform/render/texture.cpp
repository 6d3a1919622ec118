/*
 * Hands out pictures whose pixels may be dropped and made again, and keeps scaled copies of them
 * for drawing. A texture's picture and its pending future share one mutex, and take_made is where
 * a finished future becomes the picture. The cache finds copies by source address, region and
 * size, and a miss goes through scale_into_entry to scale_image. Of its two lookups, scaled
 * answers at the exact size, while placed may lend a copy of a near size. Ageing and the steady
 * count both run on the counter that next_frame advances, so it has to be called once a frame.
 */
#include "platform/render/texture.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/render/cairo_handles.hpp"

namespace tavo::render {

namespace {
bool all_opaque(const PixelImage* image) {
    if (!image || image->empty()) {
        return false;
    }
    for (std::uint32_t pixel : image->pixels) {
        if ((pixel >> 24) != 0xff) {
            return false;
        }
    }
    return true;
}
}  // namespace

// Relies on image_ being declared before the other members: opacity and size are read from it once
// here, and stay known after the pixels are let go.
Texture::Texture(std::shared_ptr<const PixelImage> image)
    : image_(std::move(image)),
      opaque_(all_opaque(image_.get())),
      width_(size_of(image_).first),
      height_(size_of(image_).second) {}

Texture::Texture(std::shared_ptr<const PixelImage> image, Remake remake)
    : Texture(std::move(image)) {
    remake_ = std::move(remake);
}

// get() waits for a thread started by make_ahead, or runs a deferred remake on the calling thread.
// Either way it leaves making_ invalid, so a later let_go can be followed by a new making.
void Texture::take_made() const {
    if (!making_.valid()) {
        return;
    }
    try {
        image_ = std::make_shared<const PixelImage>(making_.get());
    } catch (const std::exception&) {
        // The picture's source went away: it shows as clear pixels of its size.
        image_ = std::make_shared<const PixelImage>(width_, height_);
    }
}

std::shared_ptr<const PixelImage> Texture::shared_image() const {
    std::lock_guard lock(mutex_);
    if (!image_ && remake_) {
        if (!making_.valid()) {
            // Deferred, so the remake runs inside take_made on this thread and its exceptions meet
            // the same fallback as those of make_ahead. The lock is held throughout, so other
            // readers wait for this one picture instead of making their own.
            making_ = std::async(std::launch::deferred, remake_);
        }
        take_made();
    }
    return image_;
}

bool Texture::resident() const {
    std::lock_guard lock(mutex_);
    return image_ != nullptr;
}

void Texture::let_go() const {
    std::lock_guard lock(mutex_);
    if (!remake_) {
        return;
    }
    // Waiting first keeps a making under way from bringing the pixels back after they were
    // dropped; its result is discarded with the future.
    if (making_.valid()) {
        making_.wait();
        making_ = {};
    }
    image_.reset();
}

void Texture::make_ahead() const {
    std::lock_guard lock(mutex_);
    if (image_ || !remake_ || making_.valid()) {
        return;
    }
    making_ = std::async(std::launch::async, remake_);
}

bool Texture::making() const {
    std::lock_guard lock(mutex_);
    // A wait of zero seconds only polls. Collecting the result here lets a caller that asks every
    // frame receive the picture without blocking.
    if (making_.valid() && making_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        take_made();
    }
    return making_.valid() && !image_;
}

PixelImage scale_image(const PixelImage& source, const Rectangle& region, int width, int height) {
    PixelImage result(width, height);
    if (source.empty() || region.empty() || width <= 0 || height <= 0) {
        return result;
    }
    // The whole texels of the region as a surface of their own, so that the filter pads at
    // the region's edges instead of reaching into neighbouring pictures of an atlas.
    const int x0 = std::clamp(static_cast<int>(std::floor(region.x)), 0, source.width - 1);
    const int y0 = std::clamp(static_cast<int>(std::floor(region.y)), 0, source.height - 1);
    // Rounding outwards keeps partly covered texels: x 2.5 and width 3 give x0 = 2 and x1 = 6,
    // four texels. The lower bound x0 + 1 leaves at least one texel even when the region lies
    // outside the picture.
    const int x1 =
        std::clamp(static_cast<int>(std::ceil(region.x + region.width)), x0 + 1, source.width);
    const int y1 =
        std::clamp(static_cast<int>(std::ceil(region.y + region.height)), y0 + 1, source.height);
    auto destination = wrap_pixels(result.pixels.data(), width, height, width);
    // The stride stays the full source width, so each row of the cut-out steps over the texels
    // beside it. The const_cast is for cairo's interface; the surface is only read from.
    auto source_surface = wrap_pixels(const_cast<std::uint32_t*>(source.row(y0) + x0), x1 - x0,
                                      y1 - y0, source.width);
    CairoContext context(cairo_create(destination.get()));
    // Has to precede setting the source, because cairo fixes a source to the transform in force at
    // that moment.
    cairo_scale(context.get(), width / static_cast<double>(region.width),
                height / static_cast<double>(region.height));
    // Shifts by the fraction lost in rounding down: for x 2.5 and x0 = 2 the offset is -0.5, which
    // puts the region's true left edge on the destination's edge.
    cairo_set_source_surface(context.get(), source_surface.get(), x0 - region.x, y0 - region.y);
    cairo_pattern_set_filter(cairo_get_source(context.get()), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(context.get()), CAIRO_EXTEND_PAD);
    cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(context.get());
    context.reset();
    cairo_surface_flush(destination.get());
    return result;
}

TextureHandle ScaledTextureCache::scaled(const TextureHandle& source, const Rectangle& region,
                                         int width, int height) {
    if (!source || source->empty() || width <= 0 || height <= 0) {
        return nullptr;
    }
    if (region.x == 0 && region.y == 0 && region.width == static_cast<float>(width) &&
        region.height == static_cast<float>(height) && width == source->width() &&
        height == source->height()) {
        return source;
    }
    const Key key{source.get(), region.x, region.y, region.width, region.height, width, height};
    auto found = entries_.find(key);
    // The key holds a bare address, which a new texture may reuse after the old one is freed. The
    // weak reference tells them apart, and a mismatch is overwritten by the new entry.
    if (found != entries_.end() && found->second.source.lock() == source) {
        found->second.last_used = frame_;
        return found->second.scaled;
    }
    return scale_into_entry(source, key, false);
}

TextureHandle ScaledTextureCache::scale_into_entry(const TextureHandle& source, const Key& key,
                                                   bool few_sizes) {
    const auto& [texture, x, y, region_width, region_height, width, height] = key;
    Entry entry;
    entry.source = source;
    entry.scaled = Texture::from_image(
        scale_image(source->image(), {x, y, region_width, region_height}, width, height));
    entry.last_used = frame_;
    ++scalings_;
    auto scaled = entry.scaled;
    entries_.insert_or_assign(key, std::move(entry));
    if (!few_sizes) {
        return scaled;
    }
    // A placed region keeps a few sizes at most: a picture whose size jumps every frame would
    // otherwise hold a copy for every size of the last keep_frames frames. (Particles ask for
    // many sizes of one picture at once, and keep them all.)
    constexpr int lowest = std::numeric_limits<int>::min();
    // Keys sort by texture, region, then size, so the lowest possible size finds the start of this
    // region's run of copies.
    const Key first{texture, x, y, region_width, region_height, lowest, lowest};
    std::vector<std::map<Key, Entry>::iterator> sizes;
    for (auto it = entries_.lower_bound(first); it != entries_.end(); ++it) {
        const auto& [other, other_x, other_y, other_width, other_height, w, h] = it->first;
        if (other != texture || other_x != x || other_y != y || other_width != region_width ||
            other_height != region_height) {
            break;
        }
        sizes.push_back(it);
    }
    while (sizes.size() > static_cast<std::size_t>(sizes_per_region)) {
        // Orders the copy just made after all others, so it is not the one dropped; among the rest
        // the least recently used goes first. Several may go in one call, since scaled adds sizes
        // without trimming.
        auto oldest = std::min_element(sizes.begin(), sizes.end(), [&](auto a, auto b) {
            return a->first != key &&
                   (b->first == key || a->second.last_used < b->second.last_used);
        });
        entries_.erase(*oldest);
        sizes.erase(oldest);
    }
    return scaled;
}

ScaledTextureCache::Placed ScaledTextureCache::placed(const TextureHandle& source,
                                                      const Rectangle& region, int width,
                                                      int height) {
    if (!source || source->empty() || width <= 0 || height <= 0) {
        return {};
    }
    if (region.x == 0 && region.y == 0 && region.width == static_cast<float>(width) &&
        region.height == static_cast<float>(height) && width == source->width() &&
        height == source->height()) {
        return {source, true};
    }
    const Key key{source.get(), region.x, region.y, region.width, region.height, width, height};
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.source.lock() == source) {
        found->second.last_used = frame_;
        return {found->second.scaled, true};
    }
    // The nearest copy of the same region at a size within an eighth of this one.
    constexpr int lowest = std::numeric_limits<int>::min();
    Entry* nearby = nullptr;
    long best = std::numeric_limits<long>::max();
    for (auto it = entries_.lower_bound(
             Key{source.get(), region.x, region.y, region.width, region.height, lowest, lowest});
         it != entries_.end() && std::get<0>(it->first) == source.get(); ++it) {
        const auto& [texture, x, y, region_width, region_height, w, h] = it->first;
        if (x != region.x || y != region.y || region_width != region.width ||
            region_height != region.height) {
            break;
        }
        if (it->second.source.lock() != source) {
            continue;
        }
        const long distance = std::abs(w - width) + std::abs(h - height);
        // The margin is measured on the copy's own size: a 200 x 80 copy serves widths 175 to 225
        // and heights 70 to 90. Of several that fit, the smallest summed difference wins.
        if (std::abs(w - width) * 8 <= w && std::abs(h - height) * 8 <= h && distance < best) {
            best = distance;
            nearby = &it->second;
        }
    }
    if (nearby) {
        // A different size, or a frame in which this copy was not asked for, restarts the count.
        if (nearby->asked_width != width || nearby->asked_height != height ||
            frame_ - nearby->asked_last > 1) {
            nearby->asked_width = width;
            nearby->asked_height = height;
            nearby->asked_since = frame_;
        }
        nearby->asked_last = frame_;
        // The first frame counts as one: a size first asked for in frame 100 is steady in frame
        // 107, and then falls through to a scaling of its own.
        const bool steady = frame_ - nearby->asked_since + 1 >= steady_frames;
        nearby->last_used = frame_;
        if (!steady) {
            return {nearby->scaled, false};
        }
    }
    return {scale_into_entry(source, key, true), true};
}

void ScaledTextureCache::next_frame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // With keep_frames_ at 30, a copy last used in frame 10 survives frame 40 and goes in
        // frame 41. Copies whose source is gone go at once, as no lookup can match them again.
        const bool stale = frame_ - it->second.last_used > static_cast<std::uint64_t>(keep_frames_);
        it = (stale || it->second.source.expired()) ? entries_.erase(it) : std::next(it);
    }
}

}  // namespace tavo::render
