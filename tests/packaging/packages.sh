#!/usr/bin/env bash
# Builds the packages and checks them as a user and a distribution would
# get them: the .deb's fields and files, lintian, the hardening and the
# libraries of its binaries; the .tar.gz's tools, linked statically, run
# where there is no C library at all; the documents' examples that use the
# sample each package ships run on it as written, with the package's own
# tools; the Windows .zip when the mingw-w64 cross-compiler is there, and
# its guide's cmd.exe examples under wine; that a missing tool stops the
# .deb or the .zip with a line naming its package, and a packager's flags
# reach the compiler; and that a second build in another folder gives the
# same packages byte for byte.
# usage: tests/packaging/packages.sh   (from the project's root; needs lintian and
# hardening-check, Debian: lintian devscripts; wine for the Windows guide)
set -euo pipefail
fail() { echo "FAIL: $*"; exit 1; }
for tool in lintian hardening-check; do
    command -v $tool >/dev/null || fail "$tool is missing (Debian: apt-get install lintian devscripts)"
done
windows=0
! command -v x86_64-w64-mingw32-g++-posix >/dev/null || windows=1

scratch=$(mktemp -d -p /var/tmp recslice-packages.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# build_packages: the packages of the tree in the current folder.
build_packages() {
    cmake --workflow --preset package
    cmake --workflow --preset tarball
    [ $windows = 0 ] || cmake --workflow --preset windows-package
}
build_packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=build/package/recslice_${version}_$(dpkg --print-architecture).deb
tgz=build/tarball/recslice-$version-Linux-$(uname -m).tar.gz
zip=build/windows-package/recslice-$version-win64.zip
[ -f "$deb" ] || fail "no $deb"
[ -f "$tgz" ] || fail "no $tgz"

# --- the .deb
dpkg-deb -c "$deb"
dpkg-deb -f "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = recslice ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends is '$(field Depends)', not worked out from the binary"
deb_files=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for file in ./usr/bin/recslice ./usr/bin/unfcheck ./usr/share/man/man1/recslice.1.gz ./usr/share/man/man1/unfcheck.1.gz \
    ./usr/share/doc/recslice/copyright ./usr/share/doc/recslice/changelog.gz ./usr/share/doc/recslice/README.md \
    ./usr/share/doc/recslice/examples/sample.bin ./usr/share/doc/recslice/examples/sample.unf; do
    grep -qx "$file" <<<"$deb_files" || fail "the .deb has no $file"
done

# lintian's errors and warnings fail; its infos are shown.
# lintian keeps its scratch files under TMPDIR: in this run's folder.
TMPDIR="$scratch" lintian --display-info --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in the .deb"

# samples_examples TOOLS SAMPLES [HOW...]: the documents' examples that use
# the packaged sample, run with the tools in TOOLS and the sample in
# SAMPLES (tests/docs/doc_examples.sh), under HOW where given.
samples_examples() {
    local tools=$1 samples=$2
    shift 2
    TMPDIR="$scratch" "$@" bash tests/docs/doc_examples.sh . "$tools/recslice" "$tools/unfcheck" "$samples"
}

unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked"
# As written: the unpacked package's /usr/share/doc is the system's, in a
# mount namespace of its own; else from where it was unpacked.
if unshare -m true 2>/dev/null; then
    samples_examples "$unpacked/usr/bin" /usr/share/doc/recslice/examples \
        unshare -m sh -c 'mount --bind "$0" /usr/share/doc && exec "$@"' "$unpacked/usr/share/doc" ||
        fail "the .deb's sample examples"
else
    echo "note: /usr/share/doc cannot be swapped here (unshare -m needs root): the examples take the sample from the unpacked .deb"
    samples_examples "$unpacked/usr/bin" "$unpacked/usr/share/doc/recslice/examples" || fail "the .deb's sample examples"
fi
for page in recslice unfcheck; do
    zcat "$unpacked/usr/share/man/man1/$page.1.gz" | groff -man -ww -z || fail "the packaged $page(1) does not render"
done
zcat "$unpacked/usr/share/doc/recslice/changelog.gz" | head -n 1 | grep -q "^recslice ($version) " ||
    fail "the changelog's latest entry is not $version"

# Control-flow protection stays out of reach: Debian 12's start files lack it.
hardening-check --nocfprotection "$unpacked"/usr/bin/* || fail "the packaged binaries are not hardened"
for tool in "$unpacked"/usr/bin/*; do
    ! readelf -S --wide "$tool" | grep -q '\.comment' || fail "$tool has a .comment section"
    # Only the C library and the loader: nothing of the C++ runtime.
    others=$(ldd "$tool" | awk '{ print $1 }' | grep -v -e '^linux-vdso' -e '^libc\.so\.' -e '/ld-linux' || true)
    [ -z "$others" ] || fail "$tool loads more than the C library: $others"
done
! grep -l -e -static-libstdc++ -e -static-libgcc build/package/CMakeFiles/*/link.txt ||
    fail "a static C++ runtime is linked in"
echo "passed: the .deb"

# --- the .tar.gz
tgz_files=$(tar -tzf "$tgz")
top=recslice-$version-Linux-$(uname -m)
for file in bin/recslice bin/unfcheck share/man/man1/recslice.1.gz share/doc/recslice/LICENSE share/doc/recslice/README.md \
    share/doc/recslice/examples/sample.bin share/doc/recslice/examples/sample.unf; do
    grep -qx "$top/$file" <<<"$tgz_files" || fail "the .tar.gz has no $file"
done
tar -xzf "$tgz" -C "$scratch"
for tool in "$scratch/$top"/bin/*; do
    ! readelf -l "$tool" | grep -q INTERP || fail "$tool needs a loader: it is not linked statically"
    ! readelf -d "$tool" | grep -q NEEDED || fail "$tool needs shared libraries: $(readelf -d "$tool" | grep NEEDED)"
done
samples_examples "$scratch/$top/bin" "$scratch/$top/share/doc/recslice/examples" || fail "the .tar.gz's sample examples"
# The tools alone, with the sample, in an empty root: no C library, no
# loader, no /dev or /proc.
root=$scratch/empty-root
mkdir "$root"
cp "$scratch/$top"/bin/* "$scratch/$top"/share/doc/recslice/examples/* "$root"
in_root=(chroot "$root")
[ "$(id -u)" = 0 ] || in_root=(unshare -r chroot "$root")
if [ "$(id -u)" = 0 ] || unshare -r true 2>/dev/null; then
    rm "$root/sample.unf"
    "${in_root[@]}" /recslice /sample.bin /sample.unf 100 16 2>/dev/null || fail "the .tar.gz's recslice in an empty root"
    cmp "$root/sample.unf" examples/sample.unf || fail "the .tar.gz's recslice wrote another sample.unf in an empty root"
    "${in_root[@]}" /unfcheck /sample.unf /records.bin || fail "the .tar.gz's unfcheck in an empty root"
    tail -c +17 examples/sample.bin | cmp - "$root/records.bin" || fail "the .tar.gz's unfcheck read other records in an empty root"
    echo "passed: the .tar.gz's tools run in an empty root"
else
    echo "skipped: the .tar.gz's tools in an empty root (chroot needs root, or unshare -r)"
fi
echo "passed: the .tar.gz"

# --- the .zip
if [ $windows = 1 ]; then
    listing=$(cmake -E tar tf "$zip")
    echo "$listing"
    for file in recslice.exe unfcheck.exe README.md LICENSE recslice.txt unfcheck.txt WINDOWS.txt \
        examples/sample.bin examples/sample.unf; do
        grep -qx "recslice-$version-win64/$file" <<<"$listing" || fail "the .zip has no $file"
    done
    (cd "$scratch" && cmake -E tar xf "$OLDPWD/$zip")
    unzipped=$scratch/recslice-$version-win64
    for exe in recslice unfcheck; do
        strings -el "$unzipped/$exe.exe" | grep -qx "$(grep -m 1 '^Copyright ' LICENSE). MIT License." ||
            fail "$exe.exe names no copyright in its properties"
    done
    sed 's/$/\r/' doc/WINDOWS.md | cmp - "$unzipped/WINDOWS.txt" || fail "WINDOWS.txt is not doc/WINDOWS.md with CR LF line ends"
    if command -v wine >/dev/null; then
        TMPDIR="$scratch" bash tests/packaging/windows_guide.sh "$unzipped" || fail "the Windows guide's examples"
    else
        echo "skipped: the Windows guide's examples need wine (Debian: apt-get install wine)"
    fi
    echo "passed: the .zip"
fi

# --- a missing tool stops the .deb, or the .zip, with one line naming the package
if unshare -m true 2>/dev/null; then
    : >"$scratch/not-a-program"
    for need in dpkg-shlibdeps:dpkg-dev file:file; do
        tool=${need%%:*}
        # The tool hidden under an empty file that is not executable.
        if unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' hide "$scratch/not-a-program" "$(command -v "$tool")" \
            cpack --config build/package/CPackConfig.cmake -G DEB -B "$scratch/hidden" >"$scratch/hidden.log" 2>&1; then
            fail "cpack made a .deb without $tool"
        fi
        grep -q "apt-get install ${need#*:}\$" "$scratch/hidden.log" || { cat "$scratch/hidden.log"; fail "no line names ${need#*:} when $tool is missing"; }
    done
    echo "passed: a missing dpkg-shlibdeps or file stops the .deb"
    if [ $windows = 1 ]; then
        compiler=$(command -v x86_64-w64-mingw32-g++-posix)
        if unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' hide "$scratch/not-a-program" "$compiler" \
            cmake --preset windows-package -B "$scratch/no-mingw" >"$scratch/no-mingw.log" 2>&1; then
            fail "the Windows build was configured without its compiler"
        fi
        grep -q "apt-get install g++-mingw-w64-x86-64\$" "$scratch/no-mingw.log" ||
            { cat "$scratch/no-mingw.log"; fail "no line names g++-mingw-w64-x86-64 when the compiler is missing"; }
        echo "passed: a missing mingw-w64 compiler stops the .zip"
    fi
else
    echo "skipped: hiding dpkg-shlibdeps, file and the mingw-w64 compiler needs unshare -m (root)"
fi

# --- a packager's flags, as dpkg-buildflags gives them, reach the compiler
# and the linker, and the fortify level they choose is the only one. CMake
# reads no CPPFLAGS: they go in with CXXFLAGS, as debhelper's cmake build
# does, and PACKAGING.md says.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
packager_flags() {
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" LDFLAGS=$(dpkg-buildflags --get LDFLAGS) "$@"
}
packager_flags cmake --preset package -B "$scratch/flags" >/dev/null
read -ra cxxflags <<<"$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
read -ra ldflags <<<"$(dpkg-buildflags --get LDFLAGS)"
compile=$(grep -h '^CXX_' "$scratch/flags/CMakeFiles/recslice.dir/flags.make")
link=$(cat "$scratch/flags/CMakeFiles/recslice.dir/link.txt")
for flag in "${cxxflags[@]}"; do
    [[ " $compile " == *" $flag "* ]] || fail "CXXFLAGS' $flag does not reach the compiler"
done
for flag in "${ldflags[@]}"; do
    [[ " $link " == *" $flag "* ]] || fail "LDFLAGS' $flag does not reach the linker"
done
[ "$(grep -o '_FORTIFY_SOURCE=[0-9]' <<<"$compile")" = "$(dpkg-buildflags --get CPPFLAGS | grep -o '_FORTIFY_SOURCE=[0-9]')" ] ||
    fail "the compile defines _FORTIFY_SOURCE other than once, as CPPFLAGS has it: $compile"
# A distribution's own build, with no preset and none of the project's
# hardening: its flags alone harden the tools, fortified calls included,
# and build them under warnings as errors.
packager_flags cmake -S . -B "$scratch/distribution" -DCMAKE_BUILD_TYPE=None -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$scratch/distribution" -j2 >"$scratch/distribution.log" 2>&1 ||
    { cat "$scratch/distribution.log"; fail "Debian's flags do not build the tools under warnings as errors"; }
hardening-check --nocfprotection "$scratch/distribution/recslice" "$scratch/distribution/unfcheck" ||
    fail "Debian's flags do not harden the tools"
unset DEB_BUILD_MAINT_OPTIONS
echo "passed: dpkg-buildflags' flags are kept, and harden the tools"

# --- the same packages from a copy of the tree in another folder, built
# later and in another time zone
copy=$scratch/copy
mkdir "$copy"
tar -c --exclude=./build . | tar -x -C "$copy"
(cd "$copy" && TZ=Pacific/Kiritimati build_packages >"$scratch/second-build.log" 2>&1) ||
    { cat "$scratch/second-build.log"; fail "the second build failed"; }
same=1
for package in "$deb" "$tgz" $([ $windows = 0 ] || echo "$zip"); do
    if cmp "$package" "$copy/$package"; then
        continue
    fi
    same=0
    if command -v diffoscope >/dev/null; then
        diffoscope "$package" "$copy/$package" || true
    fi
done
[ $same = 1 ] || fail "a second build gives other packages"
echo "passed: a second build gives the same packages byte for byte"
