// The FFmpeg functions the encoder calls, loaded on the first call instead of when
// the program starts. FFmpeg's libraries and what they link (some hundred and thirty
// shared objects on Debian) cost a program that links them some 40 ms of CPU at every
// start, which every command of alz would pay although only a video needs them; so
// the video library links none of them, and each function here opens the libraries
// of the major versions it was compiled against (the sonames of the headers) the
// first time any of them is called, then forwards to the real function. When they
// cannot be opened, every function fails the way FFmpeg's own fail: null for a
// pointer, AVERROR(ENOSYS) for a status, and av_strerror() names the library that
// is missing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

#define ALZ_STRING2(x) #x
#define ALZ_STRING(x) ALZ_STRING2(x)

// Every function the encoder calls, with the library it lives in.
#define ALZ_FFMPEG_FUNCTIONS(X)                 \
  X(util, av_dict_free)                         \
  X(util, av_dict_set)                          \
  X(util, av_dict_set_int)                      \
  X(util, av_frame_alloc)                       \
  X(util, av_frame_free)                        \
  X(util, av_frame_get_buffer)                  \
  X(util, av_frame_make_writable)               \
  X(util, av_free)                              \
  X(util, av_freep)                             \
  X(util, av_malloc)                            \
  X(util, av_strerror)                          \
  X(codec, av_packet_alloc)                     \
  X(codec, av_packet_free)                      \
  X(codec, av_packet_rescale_ts)                \
  X(codec, avcodec_alloc_context3)              \
  X(codec, avcodec_find_encoder_by_name)        \
  X(codec, avcodec_free_context)                \
  X(codec, avcodec_open2)                       \
  X(codec, avcodec_parameters_from_context)     \
  X(codec, avcodec_receive_packet)              \
  X(codec, avcodec_send_frame)                  \
  X(format, av_interleaved_write_frame)         \
  X(format, av_write_trailer)                   \
  X(format, avformat_alloc_output_context2)     \
  X(format, avformat_free_context)              \
  X(format, avformat_new_stream)                \
  X(format, avformat_write_header)              \
  X(format, avio_alloc_context)                 \
  X(format, avio_context_free)                  \
  X(format, avio_flush)                         \
  X(scale, sws_freeContext)                     \
  X(scale, sws_getContext)                      \
  X(scale, sws_scale)

// The real functions, or all null when a library is missing (missing then names it).
struct Ffmpeg {
#define ALZ_POINTER(lib, name) decltype(&::name) name = nullptr;
  ALZ_FFMPEG_FUNCTIONS(ALZ_POINTER)
#undef ALZ_POINTER
  char missing[96] = {};
};

Ffmpeg load() {
  // Each library after those it links, all kept open for the life of the process.
  const char* const sonames[] = {"libavutil.so." ALZ_STRING(LIBAVUTIL_VERSION_MAJOR),
                                 "libswscale.so." ALZ_STRING(LIBSWSCALE_VERSION_MAJOR),
                                 "libavcodec.so." ALZ_STRING(LIBAVCODEC_VERSION_MAJOR),
                                 "libavformat.so." ALZ_STRING(LIBAVFORMAT_VERSION_MAJOR)};
  Ffmpeg none;
  void* handles[4] = {};
  for (int i = 0; i < 4; ++i) {
    handles[i] = dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      std::snprintf(none.missing, sizeof none.missing, "%s cannot be loaded", sonames[i]);
      return none;
    }
  }
  void* const util = handles[0];
  void* const scale = handles[1];
  void* const codec = handles[2];
  void* const format = handles[3];
  Ffmpeg found;
#define ALZ_LOOKUP(lib, name)                                                                 \
  found.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                       \
  if (found.name == nullptr) {                                                                \
    std::snprintf(none.missing, sizeof none.missing, "FFmpeg's %s lacks %s", #lib, #name); \
    return none;                                                                              \
  }
  ALZ_FFMPEG_FUNCTIONS(ALZ_LOOKUP)
#undef ALZ_LOOKUP
  return found;
}

const Ffmpeg& ffmpeg() {
  static const Ffmpeg loaded = load();
  return loaded;
}

}  // namespace

extern "C" {

// Status and pointer results when the libraries are missing.
#define ALZ_CALL(name, fallback, ...)           \
  const Ffmpeg& f = ffmpeg();                   \
  if (f.name == nullptr) return fallback;       \
  return f.name(__VA_ARGS__)
#define ALZ_CALL_VOID(name, ...)  \
  const Ffmpeg& f = ffmpeg();     \
  if (f.name != nullptr) f.name(__VA_ARGS__)

void av_dict_free(AVDictionary** m) { ALZ_CALL_VOID(av_dict_free, m); }
int av_dict_set(AVDictionary** pm, const char* key, const char* value, int flags) {
  ALZ_CALL(av_dict_set, AVERROR(ENOSYS), pm, key, value, flags);
}
int av_dict_set_int(AVDictionary** pm, const char* key, int64_t value, int flags) {
  ALZ_CALL(av_dict_set_int, AVERROR(ENOSYS), pm, key, value, flags);
}
AVFrame* av_frame_alloc(void) { ALZ_CALL(av_frame_alloc, nullptr); }
void av_frame_free(AVFrame** frame) { ALZ_CALL_VOID(av_frame_free, frame); }
int av_frame_get_buffer(AVFrame* frame, int align) { ALZ_CALL(av_frame_get_buffer, AVERROR(ENOSYS), frame, align); }
int av_frame_make_writable(AVFrame* frame) { ALZ_CALL(av_frame_make_writable, AVERROR(ENOSYS), frame); }
void av_free(void* ptr) { ALZ_CALL_VOID(av_free, ptr); }
void av_freep(void* ptr) { ALZ_CALL_VOID(av_freep, ptr); }
void* av_malloc(size_t size) { ALZ_CALL(av_malloc, nullptr, size); }
int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
  const Ffmpeg& f = ffmpeg();
  if (f.av_strerror == nullptr) {
    if (errbuf_size > 0) std::snprintf(errbuf, errbuf_size, "%s", f.missing);
    return 0;
  }
  return f.av_strerror(errnum, errbuf, errbuf_size);
}
AVPacket* av_packet_alloc(void) { ALZ_CALL(av_packet_alloc, nullptr); }
void av_packet_free(AVPacket** pkt) { ALZ_CALL_VOID(av_packet_free, pkt); }
void av_packet_rescale_ts(AVPacket* pkt, AVRational tb_src, AVRational tb_dst) {
  ALZ_CALL_VOID(av_packet_rescale_ts, pkt, tb_src, tb_dst);
}
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) { ALZ_CALL(avcodec_alloc_context3, nullptr, codec); }
const AVCodec* avcodec_find_encoder_by_name(const char* name) {
  ALZ_CALL(avcodec_find_encoder_by_name, nullptr, name);
}
void avcodec_free_context(AVCodecContext** avctx) { ALZ_CALL_VOID(avcodec_free_context, avctx); }
int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
  ALZ_CALL(avcodec_open2, AVERROR(ENOSYS), avctx, codec, options);
}
int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec) {
  ALZ_CALL(avcodec_parameters_from_context, AVERROR(ENOSYS), par, codec);
}
int avcodec_receive_packet(AVCodecContext* avctx, AVPacket* avpkt) {
  ALZ_CALL(avcodec_receive_packet, AVERROR(ENOSYS), avctx, avpkt);
}
int avcodec_send_frame(AVCodecContext* avctx, const AVFrame* frame) {
  ALZ_CALL(avcodec_send_frame, AVERROR(ENOSYS), avctx, frame);
}
int av_interleaved_write_frame(AVFormatContext* s, AVPacket* pkt) {
  ALZ_CALL(av_interleaved_write_frame, AVERROR(ENOSYS), s, pkt);
}
int av_write_trailer(AVFormatContext* s) { ALZ_CALL(av_write_trailer, AVERROR(ENOSYS), s); }
int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* oformat, const char* format_name,
                                   const char* filename) {
  ALZ_CALL(avformat_alloc_output_context2, AVERROR(ENOSYS), ctx, oformat, format_name, filename);
}
void avformat_free_context(AVFormatContext* s) { ALZ_CALL_VOID(avformat_free_context, s); }
AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c) { ALZ_CALL(avformat_new_stream, nullptr, s, c); }
int avformat_write_header(AVFormatContext* s, AVDictionary** options) {
  ALZ_CALL(avformat_write_header, AVERROR(ENOSYS), s, options);
}
AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence)) {
  ALZ_CALL(avio_alloc_context, nullptr, buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek);
}
void avio_context_free(AVIOContext** s) { ALZ_CALL_VOID(avio_context_free, s); }
void avio_flush(AVIOContext* s) { ALZ_CALL_VOID(avio_flush, s); }
void sws_freeContext(SwsContext* swsContext) { ALZ_CALL_VOID(sws_freeContext, swsContext); }
SwsContext* sws_getContext(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH, AVPixelFormat dstFormat,
                           int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param) {
  ALZ_CALL(sws_getContext, nullptr, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}
int sws_scale(SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH,
              uint8_t* const dst[], const int dstStride[]) {
  ALZ_CALL(sws_scale, AVERROR(ENOSYS), c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

#undef ALZ_CALL
#undef ALZ_CALL_VOID
}
