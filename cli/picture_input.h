#pragma once

// The pictures that karvelin-matrix reads: files by their extension, as the window loads them,
// and standard input by its first bytes. Where the tool is built with the picture formats
// library, PNG, JPEG, GIF, WebP and Netpbm files go by their first bytes, whatever their name, unless it
// ends in one of the window's extensions (.bmp, .ico, .wmf, .emf).
//
// `page` (from 1) is the page of a multi-page picture (TIFF); above 1 for a picture of one page,
// or beyond a TIFF's last page, it is refused (kMsgSinglePage, kMsgPageCount).

#include <memory>
#include <string>

#include "picture.h"
#include "picture_samples.h"

namespace karvelin {

// Loads a picture: "-" reads standard input (`inFd`) and tells the kind from the first bytes;
// a file goes by its content or its extension as above, and one whose first bytes show another
// known format (a PNG renamed to .bmp) is refused saying so. Throws with a message for the command
// line.
void LoadPicture(const std::string& name, int inFd, TPicture& picture, int page = 1);

// The picture's rows read as the conversion needs them, where its kind allows that: a BMP
// (uncompressed or run-length coded), Netpbm (raw or plain), PNG without interlacing, JPEG of
// one scan or TIFF, from a file or from standard input that is a regular file. nullptr for any other
// picture, which LoadPicture then reads whole; throws as LoadPicture would for a file it
// refuses.
std::unique_ptr<TPictureRaster> OpenPictureStream(const std::string& name, int inFd,
                                                  int page = 1);

// The picture's samples at its own precision (picture_samples.h), found as OpenPictureStream and
// LoadPicture find the picture: PNG, JPEG and Netpbm through the readers of their samples,
// streamed where OpenPictureStream streams them; any other picture (BMP, icon, metafile) as
// SamplesOf its 24-bit pixels. With `grayFirst` those pixels are grayed first, as the grey pass
// grays them, and `grayed` says so; a reader's samples are left to the caller to gray. Throws as
// LoadPicture and CheckHasPixels would.
std::unique_ptr<TSampleRows> OpenPictureSamples(const std::string& name, int inFd, int page,
                                                bool grayFirst,
                                                bool& grayed);

// Throws unless the picture has pixels: an icon or a metafile says that it has none.
void CheckHasPixels(const TPicture& picture);

}  // namespace karvelin
