// The picture: loading by extension, the stored block and the sample, icons, metafiles, and
// the conversion run's view of the pixels.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bitmap.h"
#include "errors.h"
#include "native_path.h"
#include "picture.h"
#include "support/bmp_builder.h"

namespace karvelin {
namespace {

namespace fs = std::filesystem;

// Returns a 2 × 2 BMP whose pixels are listed top row first, left to right, as GetPixel reads them
// back. The tests below rely on (0,1) being 0xFF0000 and (1,1) being 0xFFFFFF.
std::vector<std::uint8_t> TwoByTwo() {
  test::TBmpLayout s;
  s.Width = 2, s.Height = 2, s.Pixels = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  return test::BuildBmp(s);
}

// Gives each test its own scratch folder under the system temp directory and removes it
// afterwards. Write puts files there and returns the UTF-8 name that LoadFromFile takes.
class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and the test name make the folder differ between tests, so tests run under one seed
    // never see each other's files.
    dir_ =
        fs::temp_directory_path() /
        ("karvelin-picture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run with the same seed and test name, so every test
    // starts with an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates any subfolders the name contains, as "dir.d/file" needs, writes the bytes in binary
  // mode and returns the path as a UTF-8 name.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the name is handed to a loader.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return Utf8Name(path);
  }

  fs::path dir_;
};

// The extension is what follows the last dot, but only if no '/', '\\' or ':' comes after that
// dot. Its case is kept, a trailing dot gives "", and a leading dot still yields the rest, as
// ".hidden" shows.
TEST(FileExtension, TextAfterTheLastDotOutsideFolders) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Bilder\\a.bmp", "bmp"}, {"/tmp/a.BMP", "BMP"},   {"a.bmp.txt", "txt"}, {"noext", ""},
      {"/tmp/dir.d/file", ""},      {"C:\\dir.d\\file", ""}, {"d:file.x:y", ""},   {"a.", ""},
      {"/tmp/.hidden", "hidden"},
  };
  for (const auto& [name, extension] : cases) EXPECT_EQ(FileExtension(name), extension) << name;
}

// Each name holds the same valid BMP, so only the extension's case differs. Reading (0,1) as
// 0xFF0000 shows the pixels were decoded, not just a raster made.
TEST_F(PictureFiles, ExtensionChoosesTheReaderWhateverItsCase) {
  for (const char* name : {"a.bmp", "b.BMP", "c.Bmp"}) {
    TPicture picture;
    picture.LoadFromFile(Write(name, TwoByTwo()));
    ASSERT_NE(picture.Bitmap(), nullptr) << name;
    EXPECT_EQ(picture.Bitmap()->GetPixel(0, 1), 0xFF0000) << name;
  }
}

// The files hold a valid BMP, so the refusal comes from the extension alone. An empty extension is
// shown as "(.)", including one hidden behind a folder's dot.
TEST_F(PictureFiles, UnknownExtensionsNameTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.bmp.txt", "Unbekannte Bilddateierweiterung (.txt)"},
      {"noext", "Unbekannte Bilddateierweiterung (.)"},
      {"dir.d/file", "Unbekannte Bilddateierweiterung (.)"},
      {"a.jpeg", "Unbekannte Bilddateierweiterung (.jpeg)"},
  };
  // Only EInvalidGraphic is caught; any other exception escapes the loop and fails the test.
  for (const auto& [name, text] : cases) {
    TPicture picture;
    try {
      picture.LoadFromFile(Write(name, TwoByTwo()));
      ADD_FAILURE() << name << " loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
}

// The folder is named folder.bmp so the extension passes and only the open fails. A missing file
// and a folder give the same message with the full name.
TEST_F(PictureFiles, FilesThatCannotBeOpenedNameTheFile) {
  fs::create_directories(dir_ / "folder.bmp");
  for (const fs::path& path : {dir_ / "missing.bmp", dir_ / "folder.bmp"}) {
    TPicture picture;
    try {
      picture.LoadFromFile(Utf8Name(path));
      ADD_FAILURE() << path << " loaded";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.what(), "Datei " + Utf8Name(path) + " kann nicht ge\u00F6ffnet werden");
    }
  }
}

// The inner block closes the stream, so the file has its full length on disk before the load is
// tried.
TEST_F(PictureFiles, FileLargerThanAnyPictureIsRefusedUnread) {
  const fs::path path = dir_ / "huge.bmp";
  {
    std::ofstream out(path, std::ios::binary);
    // Seeking to 2^30 + 2^21 = 1 075 838 976 and writing one byte makes a file of 1 075 838 977
    // bytes. The expected EOutOfMemory shows the size limit lies below that.
    out.seekp((std::streamoff{1} << 30) + (std::streamoff{1} << 21));  // sparse: nothing is written
    out.put('\0');
  }
  TPicture picture;
  try {
    picture.LoadFromFile(Utf8Name(path));
    ADD_FAILURE() << "loaded";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.what(), "Datei " + Utf8Name(path) + " ist zu gro\u00DF");
  }
}

// An empty file with a .bmp extension is not an error: it loads as a raster of 0 × 0.
TEST_F(PictureFiles, ZeroLengthBmpIsAnEmptyRaster) {
  TPicture picture;
  picture.LoadFromFile(Write("empty.bmp", {}));
  ASSERT_NE(picture.Bitmap(), nullptr);
  EXPECT_EQ(picture.Bitmap()->Width(), 0);
  EXPECT_EQ(picture.Bitmap()->Height(), 0);
}

// Each bad load must throw and leave the very same graphic object in place. The graphics are
// compared by pointer, not merely by their pixels.
TEST_F(PictureFiles, AFailedLoadKeepsThePreviousGraphic) {
  TPicture picture;
  picture.LoadFromFile(Write("good.bmp", TwoByTwo()));
  const TGraphic* before = picture.Graphic();
  // First byte 'X' breaks the BMP signature, and the 20-byte copy ends inside the headers. bmp.ico
  // is BMP bytes under the icon reader, missing.bmp cannot be opened, and bad.txt has no reader.
  auto notBmp = TwoByTwo();
  notBmp[0] = 'X';
  auto cutTable = TwoByTwo();
  cutTable.resize(20);
  const std::vector<std::string> bad = {
      Write("bad.bmp", notBmp), Write("cut.bmp", cutTable), Write("bmp.ico", TwoByTwo()),
      Utf8Name(dir_ / "missing.bmp"), Write("bad.txt", TwoByTwo())};
  for (const std::string& name : bad) {
    EXPECT_THROW(picture.LoadFromFile(name), Exception) << name;
    EXPECT_EQ(picture.Graphic(), before) << name;
  }
  // After all five failures the first load's pixels are still readable, white at (1,1).
  EXPECT_EQ(picture.Bitmap()->GetPixel(1, 1), 0xFFFFFF);
}

// Icons and metafiles load as graphics of their own class. Bitmap() is null for them because they
// are not rasters.
TEST_F(PictureFiles, IconsAndMetafilesLoadWithoutPixels) {
  const auto icon = test::BuildIco({{32, 32, 32, test::BuildIconImage(1, 1, {0xFF000000}, false)}});
  auto cutIcon = icon;
  // Seven bytes are the 6-byte header plus one byte of the first directory entry. It still loads
  // as an icon, with nothing to draw.
  cutIcon.resize(7);  // inside the directory
  const auto emf = test::BuildEmf({0, 0, 9, 9}, {0, 0, 2540, 2540});
  const auto wmf = test::BuildPlaceableWmf({0, 0, 1440, 1440}, 1440);
  struct TCase {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    std::string Class;
  };
  // Either metafile kind loads under either extension.
  const std::vector<TCase> cases = {{"i.ico", icon, "TIcon"},    {"cut.ico", cutIcon, "TIcon"},
                                    {"e.emf", emf, "TMetafile"}, {"e.wmf", emf, "TMetafile"},
                                    {"w.wmf", wmf, "TMetafile"}, {"w.EMF", wmf, "TMetafile"}};
  for (const TCase& c : cases) {
    TPicture picture;
    picture.LoadFromFile(Write(c.Name, c.Bytes));
    ASSERT_NE(picture.Graphic(), nullptr) << c.Name;
    EXPECT_EQ(picture.Graphic()->ClassName(), c.Class) << c.Name;
    EXPECT_EQ(picture.Bitmap(), nullptr) << c.Name;
  }
}

// --- The stored block and the sample --------------------------------------------------------

// The block's header fields are checked where the block is made; here, what a reader sees.
TEST(StoredPicture, SampleBlockIsOneBottomUpBmpThatFillsIt) {
  // 60966 is 12 bytes of class name and count, 54 bytes of BMP headers, and 145 rows of 140 × 3 =
  // 420 bytes. Because 420 is a multiple of 4, the rows carry no padding.
  const auto block = SamplePictureData();
  ASSERT_EQ(block.size(), 60966u);
  TPicture picture;
  picture.LoadFromStoredData(block);
  ASSERT_NE(picture.Bitmap(), nullptr);
  // The byte count covers exactly the rest: one byte less is a short read.
  EXPECT_THROW(picture.LoadFromStoredData(block.first(block.size() - 1)), EReadError);
  // The pixels start right behind the 54 header bytes, bottom row first.
  const std::size_t pixels = 12 + 54;
  const TBitmap& b = *picture.Bitmap();
  // Bottom-up rows put the first pixel byte at the bottom left (0,144) and the last at the top
  // right (139,0). A grey pixel has equal blue, green and red, so one byte times 0x010101 is the
  // whole colour.
  EXPECT_EQ(b.GetPixel(0, 144), block[pixels] * 0x010101);
  EXPECT_EQ(b.GetPixel(139, 0), block[block.size() - 1] * 0x010101);
  // The two ends differ, so a raster read in the wrong row order would fail one of the two checks
  // above.
  EXPECT_NE(block[pixels], block[block.size() - 1]);
}

// All 140 × 145 = 20 300 pixels must be grey and left unchanged by ColorToGray. Together they must
// use each of the 256 levels.
TEST(StoredPicture, SampleReadsBackGreyWithEveryLevel) {
  TPicture picture;
  picture.LoadFromStoredData(SamplePictureData());
  const TBitmap* b = picture.Bitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 140);
  EXPECT_EQ(b->Height(), 145);
  EXPECT_EQ(b->BitsPerPixel(), 24);
  std::set<int> levels;
  for (int y = 0; y < 145; ++y) {
    for (int x = 0; x < 140; ++x) {
      const TColor c = b->GetPixel(x, y);
      ASSERT_EQ(c, (c & 0xFF) * 0x010101) << x << "," << y;
      ASSERT_EQ(ColorToGray(c), c);
      levels.insert(c & 0xFF);
    }
  }
  EXPECT_EQ(levels.size(), 256u);
}

// The class name in the block is matched case-sensitively. An unknown or empty name leaves the
// picture empty without an error.
TEST(StoredPicture, ClassNameChoosesTheReaderExactly) {
  const auto bmp = TwoByTwo();
  TPicture picture;
  picture.LoadFromStoredData(test::BuildStoredBlock("TBitmap", bmp));
  ASSERT_NE(picture.Bitmap(), nullptr);
  for (const char* name : {"tbitmap", "TJPEGImage", ""}) {
    // Reloading a bitmap first shows that the unknown name clears a picture that held one, rather
    // than finding it already empty.
    picture.LoadFromStoredData(test::BuildStoredBlock("TBitmap", bmp));
    picture.LoadFromStoredData(test::BuildStoredBlock(name, bmp));
    EXPECT_TRUE(picture.Empty()) << name;
  }
  // A placeable WMF with a 96 × 48 box at 96 units per inch gives a 96 × 48 graphic.
  picture.LoadFromStoredData(
      test::BuildStoredBlock("TMetafile", test::BuildPlaceableWmf({0, 0, 96, 48}, 96)));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->Width(), 96);
  EXPECT_EQ(picture.Graphic()->Height(), 48);
}

// Every case throws EReadError with the stream-read message and keeps the loaded graphic. The
// cases are an empty block, a name cut short, a count cut after two of its four bytes, a negative
// count, and a count one byte longer than the data.
TEST(StoredPicture, BrokenBlocksAreReadErrorsAndKeepThePicture) {
  auto block = test::BuildStoredBlock("TBitmap", TwoByTwo());
  auto negative = block;
  // The count sits in bytes 8 to 11, after the length byte and the seven letters of TBitmap. 0x80
  // in byte 11 sets its top bit and makes it negative.
  negative[11] = 0x80;
  auto tooLong = block;
  // Raising the count's low byte makes it claim one byte more than the block holds.
  tooLong[8] += 1;
  const std::vector<std::vector<std::uint8_t>> cases = {
      {}, {7, 'T', 'B', 'i'}, {7, 'T', 'B', 'i', 't', 'm', 'a', 'p', 1, 0}, negative, tooLong};
  TPicture picture;
  picture.LoadFromStoredData(block);
  const TGraphic* before = picture.Graphic();
  for (const auto& c : cases) {
    try {
      picture.LoadFromStoredData(c);
      ADD_FAILURE() << "loaded " << c.size() << " bytes";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), kMsgStreamRead);
    }
    EXPECT_EQ(picture.Graphic(), before);
  }
}

// --- The run's view -------------------------------------------------------------------------

TEST(PicturePixels, OnlyARasterHasPixels) {
  TPicture picture;
  // An icon with an empty directory still reports 32 × 32.
  picture.Assign(ReadIcon(test::BuildIco({})));
  TPicturePixels pixels(picture);
  EXPECT_EQ(pixels.Width(), 32);
  EXPECT_EQ(pixels.Height(), 32);
  for (TPicture* p : {&picture}) {
    TPicturePixels view(*p);
    try {
      view.GetPixel(0, 0);
      ADD_FAILURE();
    } catch (const EInvalidOperation& e) {
      EXPECT_STREQ(e.what(), kMsgNotABitmap);
    }
    EXPECT_THROW(view.SetPixel(0, 0, 0), EInvalidOperation);
  }
  // A metafile gives its width through the view but still refuses pixel reads. After Clear the
  // width is 0.
  picture.Assign(std::make_unique<TMetafile>(10, 20, false));
  EXPECT_EQ(pixels.Width(), 10);
  EXPECT_THROW(pixels.GetPixel(0, 0), EInvalidOperation);
  picture.Clear();
  EXPECT_EQ(pixels.Width(), 0);
  EXPECT_THROW(pixels.GetPixel(0, 0), EInvalidOperation);

  picture.Assign(std::make_unique<TBitmap>(TBitmap::Create24(3, 2)));
  EXPECT_EQ(pixels.Width(), 3);
  EXPECT_EQ(pixels.Height(), 2);
  // Writes through the view land in the picture's own bitmap, as the read through Bitmap() shows.
  pixels.SetPixel(2, 1, 0x123456);
  EXPECT_EQ(pixels.GetPixel(2, 1), 0x123456);
  EXPECT_EQ(picture.Bitmap()->GetPixel(2, 1), 0x123456);
}

// --- Icons ----------------------------------------------------------------------------------

TEST(Icons, HeaderTypeAndDirectoryAreChecked) {
  // Header types 0 and 1 are read as icons, and type 2 is refused as invalid.
  EXPECT_NO_THROW(ReadIcon(test::BuildIco({}, 0)));
  EXPECT_NO_THROW(ReadIcon(test::BuildIco({}, 1)));
  try {
    ReadIcon(test::BuildIco({}, 2));
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), kMsgIconInvalid);
  }
  auto oneImage = test::BuildIco({{32, 32, 32, test::BuildIconImage(1, 1, {0xFF000000}, false)}});
  // Three bytes are shorter than the 6-byte icon header, which is a read error rather than an
  // invalid icon.
  EXPECT_THROW(ReadIcon(std::vector<std::uint8_t>{0, 0, 1}), EReadError);

  // Behind a valid header it is an icon, with nothing to draw when the rest cannot be decoded.
  auto cutDirectory = oneImage;
  // Twelve bytes keep the header and only six bytes of the 16-byte directory entry.
  cutDirectory.resize(12);
  auto cutImage = oneImage;
  cutImage.resize(cutImage.size() - 1);
  // 6 + 16 is where the single image starts, right behind the header and its one directory entry.
  auto brokenPlanes = oneImage;
  brokenPlanes[6 + 16 + 12] = 2;  // planes of the image's own header
  auto undefinedHeader = oneImage;
  undefinedHeader[6 + 16] = 64;  // an image header size the format does not define
  auto offsetPastEnd = oneImage;
  // Byte 12 of the directory entry is the low byte of the image's offset, so 0xFF points it past
  // the end of this short file.
  offsetPastEnd[6 + 12] = 0xFF;
  // Whatever fails behind a valid header, the result is a 32-wide icon with no image width, no
  // pixels and no PNG.
  for (const auto& c : {cutDirectory, cutImage, brokenPlanes, undefinedHeader, offsetPastEnd}) {
    const auto icon = ReadIcon(c);
    EXPECT_EQ(icon->Width(), 32);
    EXPECT_EQ(icon->ImageWidth, 0);
    EXPECT_TRUE(icon->ImageArgb.empty());
    EXPECT_TRUE(icon->ImagePng.empty());
  }
  // The intact file decodes its one pixel as opaque black.
  EXPECT_EQ(ReadIcon(oneImage)->ImageArgb, std::vector<std::uint32_t>{0xFF000000});
}

// sized rewrites the image header's width at byte 4 and its height at byte 8, little-endian. The
// stored height is doubled because it counts the colour rows and the mask rows together.
TEST(Icons, ImagesBeyond256PixelsDrawNothing) {
  auto sized = [](std::int32_t width, std::int32_t height) {
    auto image = test::BuildIconImage(1, 1, {0xFF00FF00}, false);
    for (int i = 0; i < 4; ++i) {
      image[4 + i] = static_cast<std::uint8_t>(width >> (8 * i));
      image[8 + i] = static_cast<std::uint8_t>((2 * height) >> (8 * i));  // colours and mask
    }
    return test::BuildIco({{0, 0, 32, image}});
  };
  // A few dozen bytes declaring 16384 x 16384 pixels: nothing is drawn, so nothing is made.
  for (const auto& [width, height] : {std::pair{16384, 16384}, {257, 1}, {1, 257}}) {
    const auto icon = ReadIcon(sized(width, height));
    EXPECT_EQ(icon->ImageWidth, 0) << width << " x " << height;
    EXPECT_TRUE(icon->ImageArgb.empty()) << width << " x " << height;
  }
  // 256 × 256 is the largest size accepted: 65 536 pixels are made from one stored pixel.
  const auto largest = ReadIcon(sized(256, 256));
  EXPECT_EQ(largest->ImageWidth, 256);
  EXPECT_EQ(largest->ImageArgb.size(), 256u * 256u);
  EXPECT_EQ(largest->ImageArgb.front(), 0xFF000000u);       // the missing pixel bytes read as 0
  // Index 255 × 256 = 65 280 is the first pixel of the last row. Rows are stored bottom-up, while
  // ImageArgb is top row first.
  EXPECT_EQ(largest->ImageArgb[255u * 256u], 0xFF00FF00u);  // the one stored pixel, bottom left

  // The IHDR here declares a width that is too large, so the PNG is dropped and no width is kept.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    1,    1,    0, 0, 0, 1};
  const auto tooWide = ReadIcon(test::BuildIco({{0, 0, 32, png}}));
  EXPECT_TRUE(tooWide->ImagePng.empty());
  EXPECT_EQ(tooWide->ImageWidth, 0);
}

// The image whose side is nearest 32 wins, wherever it stands in the directory; here the 32 × 32
// image is the third of four.
TEST(Icons, ChoosesTheImageNearestTheStandardSize) {
  auto image = [](int side, std::uint32_t argb) {
    return test::TIcoImage{
        side, side, 32,
        test::BuildIconImage(side, side, std::vector<std::uint32_t>(side * side, argb), true)};
  };
  const auto icon = ReadIcon(test::BuildIco({image(16, 0xFF000001), image(48, 0xFF000002),
                                             image(32, 0xFF000003), image(64, 0xFF000004)}));
  EXPECT_EQ(icon->ImageWidth, 32);
  EXPECT_EQ(icon->ImageArgb.front(), 0xFF000003u);
  // 16 and 48 are both 16 away from 32 at the same bit depth, so the earlier entry is taken.
  const auto tie = ReadIcon(test::BuildIco({image(16, 0xFF000001), image(48, 0xFF000002)}));
  EXPECT_EQ(tie->ImageWidth, 16);  // equally near and equally deep: the first
}

// In the masked image the transparent pixel keeps its colour, so 0x00123456 comes back whole. In
// the alpha image every value, partial alpha included, comes back unchanged.
TEST(Icons, MaskOrAlphaGivesTransparency) {
  // Top row first: opaque red, transparent; opaque green, opaque blue.
  const std::vector<std::uint32_t> argb = {0xFFFF0000, 0x00123456, 0xFF00FF00, 0xFF0000FF};
  const auto masked =
      ReadIcon(test::BuildIco({{2, 2, 32, test::BuildIconImage(2, 2, argb, false)}}));
  EXPECT_EQ(masked->ImageArgb,
            (std::vector<std::uint32_t>{0xFFFF0000, 0x00123456, 0xFF00FF00, 0xFF0000FF}));
  const std::vector<std::uint32_t> soft = {0x80FF0000, 0x00000000, 0x01000000, 0xFFFFFFFF};
  const auto alpha = ReadIcon(test::BuildIco({{2, 2, 32, test::BuildIconImage(2, 2, soft, true)}}));
  EXPECT_EQ(alpha->ImageArgb, soft);
}

// The PNG bytes are passed on undecoded. Its size is taken from the IHDR as 256 × 200, while the
// icon itself keeps the 32 × 32 of Width().
TEST(Icons, PngImagesArePassedOnWithTheirSize) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    1,    0,    0, 0, 0, 200};
  const auto icon = ReadIcon(test::BuildIco({{0, 0, 32, png}}));
  EXPECT_EQ(icon->ImagePng, png);
  EXPECT_TRUE(icon->ImageArgb.empty());
  EXPECT_EQ(icon->ImageWidth, 256);
  EXPECT_EQ(icon->ImageHeight, 200);
  EXPECT_EQ(icon->Width(), 32);
}

// --- Metafiles ------------------------------------------------------------------------------

TEST(Metafiles, SizeInScreenPixelsFromTheHeader) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> File;
    int Width, Height;
    bool Enhanced;
  };
  const std::vector<TCase> cases = {
      // 2540 × 5080 hundredths of a millimetre: one by two inches.
      {"emf frame", test::BuildEmf({0, 0, 9, 9}, {100, 100, 2640, 5180}), 96, 192, true},
      {"emf without frame", test::BuildEmf({10, 20, 109, 69}, {0, 0, 0, 0}), 100, 50, true},
      {"wmf 1440 per inch", test::BuildPlaceableWmf({0, 0, 1440, 720}, 1440), 96, 48, false},
      {"wmf reversed box", test::BuildPlaceableWmf({300, 300, 0, 0}, 300), 96, 96, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto m = ReadMetafile(c.File);
    EXPECT_EQ(m->Width(), c.Width);
    EXPECT_EQ(m->Height(), c.Height);
    EXPECT_EQ(m->Enhanced(), c.Enhanced);
  }
}

// Each header fault is EInvalidGraphic with the metafile message: a changed EMF signature, an EMF
// cut to 100 bytes, a changed placeable magic, and a placeable file with 0 units per inch.
TEST(Metafiles, HeaderChecks) {
  auto emfBadSignature = test::BuildEmf({0, 0, 9, 9}, {0, 0, 100, 100});
  // Byte 40 holds the signature of the enhanced-metafile header.
  emfBadSignature[40] ^= 1;
  auto emfShort = test::BuildEmf({0, 0, 9, 9}, {0, 0, 100, 100});
  emfShort.resize(100);  // not more than 100 bytes: read as a placeable file
  auto wmfBadMagic = test::BuildPlaceableWmf({0, 0, 10, 10}, 96);
  wmfBadMagic[0] ^= 1;
  const std::vector<std::vector<std::uint8_t>> invalid = {
      emfBadSignature, emfShort, wmfBadMagic, test::BuildPlaceableWmf({0, 0, 10, 10}, 96, false),
      test::BuildPlaceableWmf({0, 0, 10, 10}, 0)};
  for (const auto& file : invalid) {
    try {
      ReadMetafile(file);
      ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), kMsgMetafileInvalid);
    }
  }
  // 21 bytes are one short of the 22-byte placeable header, which is a read error, not an invalid
  // metafile.
  EXPECT_THROW(ReadMetafile(std::vector<std::uint8_t>(21, 0)), EReadError);
}

}  // namespace
}  // namespace karvelin

namespace karvelin {
namespace {

// A raster loaded from a file keeps the file's own bytes (no copy); it must read, and take
// writes, exactly like one copied out of the same bytes in memory.
TEST_F(PictureFiles, FileRasterMatchesInMemoryRaster) {
  // Nine pixels fill a 3 × 3 raster, top row first.
  const std::vector<std::uint32_t> pixels = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x123456,
                                             0x654321, 0x0A0B0C, 0x808080, 0x000001};
  struct Case {
    const char* name;
    bool topDown;
    std::uint16_t bits;
    std::size_t cutPixelBytes;  // bytes of pixel data cut off the end
  };
  // At 24 bits a row is 9 bytes padded to 12, so there are 36 bytes of pixels. Cutting 13 loses
  // one whole row and one byte of the next, and cutting 36 loses them all. Which rows go depends
  // on the order, since the end of a bottom-up file is its top row.
  const Case cases[] = {
      {"bottom-up 24", false, 24, 0},   {"top-down 24", true, 24, 0},
      {"bottom-up 32", false, 32, 0},   {"short bottom-up", false, 24, 13},
      {"short top-down", true, 24, 13}, {"all pixels cut", false, 24, 36},
  };
  for (const Case& c : cases) {
    test::TBmpLayout s;
    s.Width = 3, s.Height = 3, s.BitsPerPixel = c.bits, s.TopDown = c.topDown;
    s.Pixels = pixels;
    std::vector<std::uint8_t> bytes = test::BuildBmp(s);
    bytes.resize(bytes.size() - c.cutPixelBytes);
    // The in-memory read of the same cut bytes is the reference, so pixels absent from the file
    // must read the same way from both.
    const TBitmap memory = ReadBmp(std::span<const std::uint8_t>(bytes));

    // The picture lives for one pass only, so it is gone before the next pass writes p.bmp again.
    TPicture picture;
    picture.LoadFromFile(Write("p.bmp", bytes));
    TBitmap* file = picture.Bitmap();
    ASSERT_NE(file, nullptr) << c.name;
    ASSERT_EQ(file->Width(), 3);
    ASSERT_EQ(file->Height(), 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(file->GetPixel(x, y), memory.GetPixel(x, y)) << c.name << " " << x << "," << y;
      }
    }
    // Only the uncut 24-bit files are also checked against the source colour; (1,1) is pixels[4] =
    // 0x123456.
    if (c.cutPixelBytes == 0 && c.bits == 24) {
      EXPECT_EQ(file->GetPixel(1, 1), 0x123456) << c.name;
    }
    // A write lands on its own pixel only, whatever the file's row order.
    file->SetPixel(2, 0, 0x00ABCDEF);
    EXPECT_EQ(file->GetPixel(2, 0), 0xABCDEF) << c.name;
    // (2,0) and (2,2) lie in different file rows in either row order, so the write must reach only
    // the first.
    EXPECT_EQ(file->GetPixel(2, 2), memory.GetPixel(2, 2)) << c.name;
  }
}

}  // namespace
}  // namespace karvelin
