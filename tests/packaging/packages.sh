#!/usr/bin/env bash
# Builds the packages and checks them as a user and a distribution would
# get them: the .deb's fields and files, lintian, the hardening and the
# libraries of its binaries, its tools converting the shipped sample and
# reading it back once unpacked (not installed), the .tar.gz, the Windows
# .zip when the mingw-w64 cross-compiler is there; that a missing tool
# stops the .deb and a packager's flags reach the compiler; and that a
# second build in another folder gives the same packages byte for byte.
# usage: tests/packaging/packages.sh   (from the project's root; needs lintian and
# hardening-check, Debian: lintian devscripts)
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
    [ $windows = 0 ] || cmake --workflow --preset windows-package
}
build_packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=build/package/recslice_${version}_$(dpkg --print-architecture).deb
tgz=build/package/recslice-$version-Linux.tar.gz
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
    ./usr/share/doc/recslice/copyright ./usr/share/doc/recslice/changelog.gz ./usr/share/doc/recslice/README.md; do
    grep -qx "$file" <<<"$deb_files" || fail "the .deb has no $file"
done

# lintian's errors and warnings fail; its infos are shown.
# lintian keeps its scratch files under TMPDIR: in this run's folder.
TMPDIR="$scratch" lintian --display-info --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in the .deb"

unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked"
"$unpacked/usr/bin/recslice" examples/sample.bin "$unpacked/sample.unf" 100 16
cmp "$unpacked/sample.unf" examples/sample.unf || fail "the unpacked tool's sample.unf differs"
"$unpacked/usr/bin/unfcheck" "$unpacked/sample.unf" "$unpacked/sample.bin"
tail -c +17 examples/sample.bin | cmp - "$unpacked/sample.bin" || fail "the unpacked unfcheck's records differ"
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
for file in bin/recslice bin/unfcheck share/man/man1/recslice.1.gz share/doc/recslice/LICENSE share/doc/recslice/README.md; do
    grep -qx "recslice-$version-Linux/$file" <<<"$tgz_files" || fail "the .tar.gz has no $file"
done
echo "passed: the .tar.gz"

# --- the .zip
if [ $windows = 1 ]; then
    listing=$(cmake -E tar tf "$zip")
    echo "$listing"
    for file in recslice.exe unfcheck.exe README.md LICENSE recslice.txt unfcheck.txt; do
        grep -qx "recslice-$version-win64/$file" <<<"$listing" || fail "the .zip has no $file"
    done
    (cd "$scratch" && cmake -E tar xf "$OLDPWD/$zip")
    for exe in recslice unfcheck; do
        strings -el "$scratch/recslice-$version-win64/$exe.exe" | grep -qx "$(grep -m 1 '^Copyright ' LICENSE). MIT License." ||
            fail "$exe.exe names no copyright in its properties"
    done
    echo "passed: the .zip"
fi

# --- a missing tool stops the .deb with one line naming the package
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
else
    echo "skipped: hiding dpkg-shlibdeps and file needs unshare -m (root)"
fi

# --- a packager's flags, as dpkg-buildflags gives them, reach the compiler
# and the linker, and the fortify level they choose is the only one.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake --preset package -B "$scratch/flags" >/dev/null
read -ra cxxflags <<<"$(dpkg-buildflags --get CXXFLAGS)"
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
unset DEB_BUILD_MAINT_OPTIONS
echo "passed: dpkg-buildflags' flags are kept"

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
