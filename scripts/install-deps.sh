#!/usr/bin/env bash
# install-deps.sh [--run] [--list]: installs the Debian packages that
# building, running and testing need; with --run only those that building
# and running the program need (scripts/run.sh). --list prints the packages
# instead of installing them. Packages already present are left alone, so a
# second call costs nothing.
set -euo pipefail

run_only=0
list=0
for arg in "$@"; do
  case "$arg" in
    --run) run_only=1 ;;
    --list) list=1 ;;
    *) echo "usage: $0 [--run] [--list]" >&2; exit 2 ;;
  esac
done

# Building and running the program.
packages=(
  # build
  build-essential cmake pkg-config
  zlib1g-dev libpng-dev libtiff-dev libfontconfig-dev libsodium-dev
  # HarfBuzz's subsetter makes the subsets of fonts with CFF outlines
  libharfbuzz-dev
  # the checksum of compressed streams
  libdeflate-dev
  libpoppler-private-dev libwxgtk3.2-dev libxml2-dev
  # the interpreter library the program loads, and its fonts
  libgs10 fonts-urw-base35
  # fonts for the window's Chinese labels, and the face Chinese watermarks are drawn in
  fonts-wqy-zenhei
)

# Testing, benchmarks, fuzzing and the generators of checked-in tables.
test_packages=(
  # the interpreter as a command, to make test files
  ghostscript
  # data the font tables are generated from
  aglfn python-matplotlib-data
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  # the text-page benchmark compares with libhpdf
  libhpdf-dev
  qpdf poppler-utils mupdf-tools xvfb xauth
  # image fixtures and the image-import benchmark (which compares with img2pdf)
  imagemagick libjpeg-turbo-progs libtiff-tools netpbm img2pdf
  # reads the XMP metadata of post-processed files
  libimage-exiftool-perl
  # the rewrite tests make a folder immutable with chattr
  e2fsprogs
  # fonts the font tests read, and fontTools to make edge-case fonts and check subsets
  fonts-dejavu-core fonts-liberation2 fonts-droid-fallback fonts-noto-cjk python3-fonttools
  # CMaps with which pdftotext reads CJK fonts, and the subsetting benchmark's peer
  poppler-data libharfbuzz-bin
  # fuzz targets (libFuzzer)
  clang libclang-rt-dev
  # a comma-decimal locale for the number-formatting tests
  locales
  # the screenshot tool of the window tests reads the display
  libx11-dev
)

[ $run_only -eq 1 ] || packages+=("${test_packages[@]}")
if [ $list -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The writer's number tests also run under de_DE.UTF-8 when it exists.
generate_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' && return 0
  command -v localedef >/dev/null || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
}

if [ ${#missing[@]} -eq 0 ]; then
  [ $run_only -eq 1 ] || generate_locale
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
[ $run_only -eq 1 ] || generate_locale
