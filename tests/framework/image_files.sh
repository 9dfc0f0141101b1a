#!/usr/bin/env bash
# Writes sample images with ImageMagick and ffmpeg into a folder, each beside its pixels as
# the other program decodes it (RGBA, top row first: ImageMagick, or ffmpeg for TGA, where
# ImageMagick's reading of its own alpha is a step off here and there), and has the framework tests
# read them
# (ImageFiles.*): the loaders and the TGA reader must give the same pixels, JPEG within a tolerance;
# the forms the TGA reader does not take must be refused. The tests also mangle the files.
set -uo pipefail
exe=$1
for tool in convert ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/env.sh installs it)"; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail=0
: >manifest.txt

# The source: a colour gradient across, an alpha gradient over it.
convert -size 37x23 -define gradient:direction=east gradient:'#ff2000-#0030ff' \
  \( -size 37x23 gradient:white-'#101010' \) -alpha off -compose CopyOpacity -composite png32:src.png ||
  { echo "FAIL the source picture was not made"; exit 1; }

# note FILE KIND TOLERANCE [FLAGS]: one line of the manifest, with the file's reference pixels.
note() {
  if [ ! -s "$1" ]; then echo "FAIL $1: not written"; fail=1; return; fi
  case "$1" in
    *.tga) ffmpeg -nostdin -v error -y -i "$1" -f rawvideo -pix_fmt rgba "$1.rgba" </dev/null ;;
    *) convert "$1" -depth 8 rgba:"$1.rgba" ;;
  esac || { echo "FAIL $1: it cannot be read back"; fail=1; return; }
  echo "$1 $2 $3 ${4:--}" >>manifest.txt
}
# im FILE KIND TOLERANCE FLAGS CONVERT-ARGUMENTS...: written by ImageMagick from the source.
im() {
  local file=$1 kind=$2 tol=$3 flags=$4
  shift 4
  convert src.png "$@" || { echo "FAIL $file: convert $*"; fail=1; return; }
  note "$file" "$kind" "$tol" "$flags"
}
# ff FILE KIND TOLERANCE FLAGS FFMPEG-ARGUMENTS...: written by ffmpeg from the source.
ff() {
  local file=$1 kind=$2 tol=$3 flags=$4
  shift 4
  ffmpeg -nostdin -v error -y -i src.png "$@" "$file" </dev/null || { echo "FAIL $file: ffmpeg $*"; fail=1; return; }
  note "$file" "$kind" "$tol" "$flags"
}

# BMP of every depth, uncompressed, with bit fields, run-length encoded.
im bmp1.bmp load 0 - -alpha off -monochrome BMP3:bmp1.bmp
im bmp4.bmp load 0 - -alpha off -colors 16 -type palette BMP3:bmp4.bmp
im bmp8.bmp load 0 - -alpha off -colors 200 -type palette -compress none BMP3:bmp8.bmp
im bmp8rle.bmp load 0 - -alpha off -colors 200 -type palette BMP3:bmp8rle.bmp
im bmp555.bmp load 0 - -alpha off -define bmp:subtype=RGB555 BMP:bmp555.bmp
im bmp565.bmp load 0 - -alpha off -define bmp:subtype=RGB565 BMP:bmp565.bmp
im bmp24.bmp load 0 - -alpha off -type truecolor BMP3:bmp24.bmp
im bmp32.bmp load 0 - -type truecolormatte BMP:bmp32.bmp
ff ffbmp1.bmp load 0 - -pix_fmt monob
ff ffbmp8.bmp load 0 - -pix_fmt pal8
ff ffbmp555.bmp load 0 - -pix_fmt rgb555le
ff ffbmp565.bmp load 0 - -pix_fmt rgb565le
ff ffbmp24.bmp load 0 - -pix_fmt bgr24
ff ffbmp32.bmp load 0 - -pix_fmt bgra
# PNG with alpha, with a palette (with and without transparency), grey, 16-bit, interlaced.
im png32.png load 0 - png32:png32.png
im pngpal.png load 0 - -alpha off -colors 50 png8:pngpal.png
im pngpalt.png load 0 - -colors 50 png8:pngpalt.png
im pnggrey.png load 0 - -alpha off -colorspace gray -type grayscale png:pnggrey.png
im png64.png load 0 - -depth 16 png64:png64.png
im pngint.png load 0 - -interlace PNG png32:pngint.png
ff ffpng.png load 0 - -pix_fmt rgba
ff ffpngpal.png load 0 - -pix_fmt pal8
# JPEG: two decoders of one file agree within a few steps.
im jpeg.jpg load 6 - -alpha off -quality 95 jpeg.jpg
ff ffjpeg.jpg load 6 - -q:v 2 -pix_fmt yuvj444p
# GIF through the platform's decoder.
im gif.gif load 0 - -colors 64 gif.gif
ff ffgif.gif load 0 - -pix_fmt pal8
# TGA: 32-bit uncompressed bottom-up (ImageMagick) and top-down (ffmpeg) are read; run-length
# encoded and 24-bit ones are refused.
im tga32.tga tga 0 - -compress none tga32.tga
ff fftga32.tga tga 0 - -pix_fmt bgra -rle 0
im tgarle.tga tga-refuse 0 - -compress RLE tgarle.tga
im tga24.tga tga-refuse 0 - -alpha off -compress none tga24.tga
if ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=37x23 -frames:v 1 -pix_fmt bgra -rle 1 fftgarle.tga </dev/null; then
  note fftgarle.tga tga-refuse 0
else
  echo "FAIL fftgarle.tga: not written"; fail=1
fi

echo "$(wc -l <manifest.txt) sample files"
TOVIN_IMAGE_DIR="Z:${dir//\//\\}" "$(dirname "$0")/../../scripts/wine-test.sh" "$exe" --gtest_filter='ImageFiles.*' \
  --gtest_color=no || fail=1
exit $fail
