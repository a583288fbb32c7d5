#!/usr/bin/env bash
# ports/deps.sh TARGET BUILD-DIR: builds the libraries the game links, static, for TARGET
# (windows: Debian's mingw-w64; web: Debian's emscripten, without threads) from Debian's
# sources (ports/sources.sh), into BUILD-DIR/deps/prefix: zlib, libpng, SDL2, SDL2_image, and
# GoogleTest for the unit tests; libsodium for online play's sealing; for Windows online play's
# ENet, FreeType and SDL2_ttf too, and Go's golang.org/x/sys for the WebRTC library (into
# BUILD-DIR/deps/prefix/gocode). A library is built again only when its recipe, its source or a
# library before it changed, so a second run takes a second.
set -euo pipefail

ports=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$ports")
target=${1:?usage: ports/deps.sh windows|web BUILD-DIR}
build=$(mkdir -p "${2:?usage: ports/deps.sh windows|web BUILD-DIR}" && cd "$2" && pwd)
deps=$build/deps
src=$deps/src
prefix=$deps/prefix
jobs=${VANDREL_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Each library in build order, with the Debian source package it is built from.
libraries=(zlib:zlib libpng:libpng1.6 sdl2:libsdl2 sdl2_image:libsdl2-image googletest:)
case $target in
windows)
    toolchain=$root/cmake/toolchains/mingw-w64.cmake
    host=x86_64-w64-mingw32
    libraries+=(enet:enet freetype:freetype sdl2_ttf:libsdl2-ttf libsodium:libsodium gosys:golang-golang-x-sys)
    ;;
web)
    toolchain=$root/cmake/toolchains/emscripten.cmake
    host=wasm32-unknown-emscripten
    # emcc's JavaScript passes need Debian's acorn, which a node from elsewhere does not see.
    export NODE_PATH=/usr/share/nodejs
    # The page plays online on the same sealed session.
    libraries+=(libsodium:libsodium)
    ;;
*)
    echo "ports/deps.sh: unknown target '$target' (windows or web)" >&2
    exit 2
    ;;
esac

sources=()
for pair in "${libraries[@]}"; do
    [ -z "${pair#*:}" ] || sources+=("${pair#*:}")
done
"$ports/sources.sh" "$src" "${sources[@]}"

cmake_library() {  # name source-dir cmake-options...
    local name=$1 source=$2
    shift 2
    rm -rf "$deps/build/$name"
    cmake -S "$source" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVANDREL_PORTS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
    cmake --build "$deps/build/$name" -j "$jobs"
    cmake --install "$deps/build/$name"
}

static_alias() {  # package-config-file NAMESPACE::NAME
    # A static-only library's CMake package names it NAME-static; the game links NAME on every
    # target, as SDL's own CMake package for SDL2 alone provides.
    cat >>"$1" <<CMAKE
if(TARGET $2-static AND NOT TARGET $2)
  add_library($2 INTERFACE IMPORTED)
  set_target_properties($2 PROPERTIES INTERFACE_LINK_LIBRARIES $2-static)
endif()
CMAKE
}

copied_source() {  # name: a fresh copy of a source that builds only in its own tree
    rm -rf "$deps/build/$1"
    mkdir -p "$deps/build"
    cp -a "$src/$1" "$deps/build/$1"
    cd "$deps/build/$1"
}

build_zlib() {
    copied_source zlib
    if [ "$target" = windows ]; then
        # zlib's configure sends MinGW to a makefile that Debian's source leaves out; what that
        # makefile builds for libz.a is these files.
        local file
        for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
            inflate inftrees trees uncompr zutil; do
            $host-gcc-posix -O2 -Wall -c "$file.c"
        done
        $host-ar rcs libz.a ./*.o
        install -D -m 644 -t "$prefix/include" zlib.h zconf.h
        install -D -m 644 -t "$prefix/lib" libz.a
    else
        emconfigure ./configure --static --prefix="$prefix"
        emmake make -j "$jobs" libz.a
        emmake make install
    fi
}

build_libpng() {
    cmake_library libpng "$src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_sdl2() {
    rm -rf "$deps/build/sdl2" "$deps/build/sdl2-source"
    mkdir -p "$deps/build/sdl2"
    local options=(--host=$host --prefix="$prefix" --disable-shared --enable-static)
    if [ "$target" = windows ]; then
        cd "$deps/build/sdl2"
        CC=$host-gcc-posix "$src/libsdl2/configure" "${options[@]}"
        make -j "$jobs"
    else
        # The browser's pads need a change to SDL's driver for them (see the patch); it goes to
        # a copy, so that the unpacked source stays Debian's.
        local source=$deps/build/sdl2-source
        cp -a "$src/libsdl2" "$source"
        patch -d "$source" -p1 <"$ports/sdl2-emscripten-pads.patch"
        cd "$deps/build/sdl2"
        # SDL's configure makes some 600 checks one after another, each a run of emcc: its
        # answers for emcc are kept in ports/, made again by this script when they do not fit.
        options+=(--disable-pthreads --disable-assembly --disable-cpuinfo)
        cp "$ports/sdl2-emscripten.cache" config.cache
        if ! emconfigure "$source/configure" "${options[@]}" --cache-file=config.cache; then
            echo "ports/deps.sh: the configure answers in ports/ do not fit; asking again" >&2
            rm -f config.cache
            emconfigure "$source/configure" "${options[@]}" --cache-file=config.cache
            echo "ports/deps.sh: new answers in $PWD/config.cache" >&2
        fi
        emmake make -j "$jobs"
    fi
    make install
    static_alias "$prefix/lib/cmake/SDL2/sdl2-config.cmake" SDL2::SDL2
}

build_sdl2_image() {
    # JPEG through SDL_image's stb_image, PNG through libpng, which keeps a palettized PNG
    # 8-bit indexed as Debian's build does: SDL_image's own options give one backend for both.
    cmake_library sdl2_image "$src/libsdl2-image" -DSDL2IMAGE_VENDORED=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF \
        -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
        -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
        -DCMAKE_PROJECT_SDL2_image_INCLUDE="$ports/sdl2-image-jpeg.cmake"
    static_alias "$prefix/lib/cmake/SDL2_image/SDL2_imageConfig.cmake" SDL2_image::SDL2_image
}

build_enet() {
    # ENet's CMake build installs its library where no search looks; what it builds for Windows
    # is these files, to be linked with Windows' sockets (ws2_32) and timer (winmm).
    copied_source enet
    local file
    for file in callbacks compress host list packet peer protocol win32; do
        $host-gcc-posix -O2 -Wall -Iinclude -c "$file.c"
    done
    $host-ar rcs libenet.a ./*.o
    install -D -m 644 -t "$prefix/include/enet" include/enet/*.h
    install -D -m 644 -t "$prefix/lib" libenet.a
}

build_libsodium() {
    # Debian's source leaves the configure script to be made; a static library alone, for the
    # sealing needs none of its tests.
    copied_source libsodium
    autoreconf -fi
    local options=(--prefix="$prefix" --disable-shared --enable-static --disable-dependency-tracking)
    if [ "$target" = windows ]; then
        ./configure --host=$host "${options[@]}" CC=$host-gcc-posix
        make -j "$jobs" -C src/libsodium
    else
        # As libsodium's own script for emscripten builds it: no threads, no assembly, no stack
        # protector, which the browser has none of.
        emconfigure ./configure --host=$host "${options[@]}" --without-pthreads --disable-ssp --disable-asm \
            --disable-pie
        emmake make -j "$jobs" -C src/libsodium
    fi
    make -C src/libsodium install
}

build_freetype() {
    # TrueType outlines are all the banner's font needs: zlib and libpng, already built, and
    # none of FreeType's other optional libraries.
    cmake_library freetype "$src/freetype" -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2_ttf() {
    # Against that FreeType, without HarfBuzz: the banner's lines are plain left-to-right text.
    cmake_library sdl2_ttf "$src/libsdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
        -DSDL2TTF_SAMPLES=OFF
    static_alias "$prefix/lib/cmake/SDL2_ttf/SDL2_ttfConfig.cmake" SDL2_ttf::SDL2_ttf
}

build_gosys() {
    # Go's system package whole, for the WebRTC library's Windows build: Debian's -dev package
    # leaves out windows/, and Go lets windows/ use the package's internal/ only from the same
    # GOPATH entry, so the rest comes along rather than mixing with Debian's copy.
    rm -rf "$prefix/gocode/src/golang.org/x/sys"
    mkdir -p "$prefix/gocode/src/golang.org/x"
    cp -a "$src/golang-golang-x-sys" "$prefix/gocode/src/golang.org/x/sys"
    rm -rf "$prefix/gocode/src/golang.org/x/sys/debian" "$prefix/gocode/src/golang.org/x/sys/.pc"
}

build_googletest() {
    # Debian's googletest package holds the sources the Linux build's libgtest-dev is built from.
    cmake_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads="$([ "$target" = web ] && echo ON || echo OFF)"
}

# Each library's key covers its recipe, its source's version, the toolchain and the key of the
# library before it; the stamp in the prefix holds the key it was built with.
stamps=$prefix/stamps
mkdir -p "$stamps" "$deps/logs"
key=$(cat "$toolchain" "$ports/sdl2-emscripten.cache" "$ports/sdl2-image-jpeg.cmake" \
    "$ports/sdl2-emscripten-pads.patch" | sha256sum | cut -d' ' -f1)
for pair in "${libraries[@]}"; do
    library=${pair%%:*}
    source_stamp=/dev/null
    [ -z "${pair#*:}" ] || source_stamp=$src/${pair#*:}.unpacked
    key=$( (echo "$key"; cat "$source_stamp"
        declare -f "build_$library" cmake_library copied_source static_alias) |
        sha256sum | cut -d' ' -f1)
    if [ "$(cat "$stamps/$library" 2>/dev/null)" = "$key" ]; then
        continue
    fi
    rm -f "$stamps/$library"
    log=$deps/logs/$library.log
    echo "ports/deps.sh: building $library for $target" >&2
    start=$SECONDS
    set +e
    (set -ex && "build_$library") >"$log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "ports/deps.sh: building $library for $target failed; the whole log: $log" >&2
        exit 1
    fi
    echo "ports/deps.sh: $library built in $((SECONDS - start)) s" >&2
    echo "$key" >"$stamps/$library"
done
