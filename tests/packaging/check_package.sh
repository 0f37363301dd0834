#!/bin/sh
# Checks a built Debian package of the app (scripts/package):
#   check_package.sh DEB [--install]
# - its control data lists the libraries the binary links (computed by dpkg-shlibdeps) and the QML
#   modules it loads;
# - it holds the program, the menu entry, the icons, the AppStream description, the manual page and
#   the package's copyright and changelog;
# - extracted into a temporary folder, every library of its binary resolves (ldd);
# - the binary's version and build number are the package's version and revision;
# - the menu entry and the AppStream description pass their validators, and lintian finds no error.
# With --install (as root, on a machine that may change): installs it with apt as a new user would,
# starts the app the way the menu entry does, twice (the second start raises the first and ends),
# and removes the package again.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 DEB [--install]" >&2; exit 2; }
deb=$(realpath "$1")
install=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../support"
app_id=app.kestrelink.Kestrelink
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelink-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

echo "== control data"
dpkg-deb --info "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libc6 libstdc++6 libqt6core6 libqt6quick6 libqt6network6 libqt6dbus6 libqt6keychain1 \
    libqcoro6core0 qml6-module-qtquick-controls qml6-module-qtquick-layouts qt6-qpa-plugins; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$needed\( \|$\)" || fail "Depends does not name $needed: $depends"
done

echo "== contents"
dpkg-deb --contents "$deb"
dpkg -x "$deb" "$work/root"
for file in usr/bin/kestrelink \
    usr/share/applications/$app_id.desktop \
    usr/share/kio/servicemenus/$app_id.send.desktop \
    usr/share/Thunar/sendto/$app_id.desktop \
    usr/share/nemo/actions/$app_id.send.nemo_action \
    usr/share/metainfo/$app_id.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    usr/share/icons/hicolor/48x48/apps/$app_id.png \
    usr/share/icons/hicolor/256x256/apps/$app_id.png \
    usr/share/man/man1/kestrelink.1.gz \
    usr/share/man/de/man1/kestrelink.1.gz \
    usr/share/doc/kestrelink/copyright \
    usr/share/doc/kestrelink/changelog.Debian.gz; do
  [ -f "$work/root/$file" ] || fail "the package has no /$file"
done

echo "== libraries of the binary"
ldd "$work/root/usr/bin/kestrelink"
if ldd "$work/root/usr/bin/kestrelink" | grep -q "not found"; then
  fail "a library of the binary does not resolve"
fi

echo "== version"
version=$(dpkg-deb --field "$deb" Version)
expected="Kestrelink ${version%-*} (build ${version##*-})"
# Answers before anything starts; run in the sandbox all the same, as every start of the app is.
said=$("$support/sandbox" isolated "$work/root/usr/bin/kestrelink" --version)
echo "$said"
[ "$said" = "$expected" ] || fail "the binary says '$said'; the package is $version ('$expected')"

echo "== validators"
for entry in applications/$app_id.desktop kio/servicemenus/$app_id.send.desktop Thunar/sendto/$app_id.desktop; do
  desktop-file-validate "$work/root/usr/share/$entry"
  echo "valid: /usr/share/$entry"
done
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"

if [ "$install" = --install ]; then
  echo "== apt install"
  [ "$(id -u)" -eq 0 ] || fail "--install needs root"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"
  trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kestrelink >/dev/null; rm -rf "$work"' EXIT
  entry=/usr/share/applications/$app_id.desktop
  [ -f "$entry" ] || fail "the menu entry was not installed"
  # The menu's command, without the field codes that a launcher would fill in.
  exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1 | sed 's/ *%[fFuUik]//g')
  echo "menu entry runs: $exec_line"
  # shellcheck disable=SC2086 # the command line is split into words as a launcher splits it
  "$support/sandbox" isolated "$support/with-bus" session \
    "$here/../app/second_start_raises_first.sh" $exec_line
fi
echo "check_package: all checks passed"
