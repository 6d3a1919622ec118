#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only the missing ones.
set -euo pipefail
packages=(
    g++ clang-14 libclang-rt-14-dev cmake ninja-build pkg-config git
    nlohmann-json3-dev libsqlite3-dev
    libcli11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcairo2-dev libpango1.0-dev libpixman-1-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
    libsdl2-dev libzip-dev libwebp-dev libjpeg-dev libpng-dev libexif-dev
    fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji ffmpeg zip time
    xvfb
    libheif-dev libheif-examples liblcms2-dev
    lomiri-wallpapers-20.04
)
sudo_prefix=()
[ "$(id -u)" -eq 0 ] || sudo_prefix=(sudo)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    "${sudo_prefix[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Releases that ship libheif's codecs as plugins need the HEVC and AV1 ones: the decoders for
# the engine, the encoders for the tests' pictures (older releases build them into libheif).
heif_plugins=()
for plugin in libheif-plugin-libde265 libheif-plugin-dav1d libheif-plugin-x265 libheif-plugin-aomenc; do
    if ! dpkg-query -W -f='${Status}' "$plugin" 2>/dev/null | grep -q 'install ok installed' &&
        apt-cache show "$plugin" >/dev/null 2>&1; then
        heif_plugins+=("$plugin")
    fi
done
if [ ${#heif_plugins[@]} -gt 0 ]; then
    echo "installing: ${heif_plugins[*]}" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq --no-install-recommends "${heif_plugins[@]}"
fi
