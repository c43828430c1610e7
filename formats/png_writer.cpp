// libpng reports errors by longjmp: each step runs in one function that holds the setjmp and no
// object with a destructor, and an error becomes an exception only once that function has
// returned. The sink's own exception is kept aside while libpng unwinds by its jump, and thrown
// afterwards as it was.

#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <utility>

#include "errors.h"
#include "format_messages.h"

namespace karvelin {

struct TPngWriteSession {
  TGray16PngWriter::TSink Sink;
  std::exception_ptr SinkFailure;  // what the sink threw; libpng only saw an error
  bool Failed = false;             // libpng's state is lost: nothing more may be asked of it
  char Message[256] = {};
  png_structp Png = nullptr;
  png_infop Info = nullptr;

  ~TPngWriteSession() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

namespace {

// zlib's default level, stated here so that the bytes do not follow another default.
constexpr int kCompressionLevel = 6;

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  TPngWriteSession& session = *static_cast<TPngWriteSession*>(png_get_error_ptr(png));
  if (session.Message[0] == '\0') {
    std::strncpy(session.Message, message ? message : "?", sizeof session.Message - 1);
  }
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
  TPngWriteSession& session = *static_cast<TPngWriteSession*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    session.Sink(std::span<const std::uint8_t>(data, size));
  } catch (...) {
    session.SinkFailure = std::current_exception();
    failed = true;
  }
  // Outside the handler: a jump out of it would leave the exception half handled.
  if (failed) png_error(png, "the output failed");
}

// The sink is flushed by its owner at the end; libpng's default would take it for a FILE.
void OnFlush(png_structp) {}

bool StartPng(TPngWriteSession& session, png_uint_32 width, png_uint_32 height) {
  if (setjmp(png_jmpbuf(session.Png))) return false;
  png_set_write_fn(session.Png, &session, OnWrite, OnFlush);
  png_set_compression_level(session.Png, kCompressionLevel);
  png_set_IHDR(session.Png, session.Info, width, height, 16, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(session.Png, session.Info);
  return true;
}

bool WritePngRow(TPngWriteSession& session, const std::uint8_t* row) {
  if (setjmp(png_jmpbuf(session.Png))) return false;
  png_write_row(session.Png, row);
  return true;
}

bool FinishPng(TPngWriteSession& session) {
  if (setjmp(png_jmpbuf(session.Png))) return false;
  png_write_end(session.Png, nullptr);
  return true;
}

[[noreturn]] void ThrowFailure(TPngWriteSession& session) {
  session.Failed = true;
  if (session.SinkFailure) std::rethrow_exception(session.SinkFailure);
  throw Exception(kMsgPngWriteFailed, session.Message);
}

}  // namespace

TGray16PngWriter::TGray16PngWriter(std::uint32_t width, std::uint32_t height, TSink sink)
    : session_(std::make_unique<TPngWriteSession>()) {
  session_->Sink = std::move(sink);
  session_->Png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, session_.get(), OnError, OnWarning);
  if (session_->Png == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
  session_->Info = png_create_info_struct(session_->Png);
  if (session_->Info == nullptr) throw EOutOfMemory(kMsgOutOfMemory);
  if (!StartPng(*session_, width, height)) ThrowFailure(*session_);
}

TGray16PngWriter::~TGray16PngWriter() = default;

void TGray16PngWriter::WriteRow(std::span<const std::uint8_t> samples) {
  if (session_->Failed) ThrowFailure(*session_);
  if (!WritePngRow(*session_, samples.data())) ThrowFailure(*session_);
}

void TGray16PngWriter::Finish() {
  if (session_->Failed) ThrowFailure(*session_);
  if (!FinishPng(*session_)) ThrowFailure(*session_);
}

}  // namespace karvelin
