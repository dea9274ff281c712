/*
 * Encodes a drawn picture sequence and generated sound into an Ogg file through FFmpeg. EncodeFilm
 * sets up the encoders and the file, then submits pictures and sound frames in order of their
 * times, and FilmWriter::Encode carries each one through its encoder to the muxer. A FilmWriter
 * holds the FFmpeg objects of one run, so a return at any step releases what exists by then. The
 * order of the setup matters: an encoder is opened before its parameters are copied to its stream,
 * the streams exist before the header is written, and the encoders are flushed before the trailer.
 */
#include "platform/video_encode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/log.h"

namespace plat {

namespace {

// Owns everything one encoding run allocates.
struct FilmWriter {
    std::string path;
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    // Shared by both encoders: av_interleaved_write_frame takes over the contents and leaves the
    // packet blank for the next receive.
    AVPacket* packet = nullptr;
    bool fileOpen = false;
    // True while a trailer is still owed; FFmpeg permits one only after the header was written
    // successfully.
    bool headerWritten = false;

    // Copes with a run that ended at any step: the free functions accept null, and the two flags
    // guard the calls that need an earlier success. The trailer goes first because it still writes
    // through out->pb. The format context goes last and takes its streams with it, which is why
    // they are not freed here.
    ~FilmWriter()
    {
        if (headerWritten)
            av_write_trailer(out);
        if (fileOpen)
            avio_closep(&out->pb);
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(out);
    }

    // Returns false so that a caller can log and leave in one statement.
    bool Fail(const char* what)
    {
        plat::LogError2(std::string("EncodeFilm: ") + what + ": ", path);
        return false;
    }

    // Sends one frame (null flushes) and writes every packet the encoder gives back.
    bool Encode(AVCodecContext* ctx, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(ctx, frame) < 0)
            return Fail("encoder refused a frame");
        // One frame may yield no packet or several, so the encoder is drained after each send.
        // EAGAIN means that it wants more input, EOF that a flush is complete; both end the loop
        // as success.
        for (;;) {
            const int result = avcodec_receive_packet(ctx, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return Fail("encoding failed");
            // The encoder counts in its own time base, but avformat_write_header may have given
            // the stream another one.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0)
                return Fail("cannot write");
        }
    }
};

} // namespace

bool FilmEncodersAvailable()
{
    return avcodec_find_encoder_by_name("libtheora") != nullptr && avcodec_find_encoder_by_name("libvorbis") != nullptr;
}

bool EncodeFilm(const std::string& hostPath, const FilmParams& params, const FilmPictureFn& drawPicture,
                const FilmSoundFn& makeSound)
{
    // This level holds for the whole process, not just for this run.
    av_log_set_level(AV_LOG_ERROR);
    // The work sits in a lambda so that FilmWriter's destructor has closed the file before the
    // result is acted on.
    const bool ok = [&]() -> bool {
        FilmWriter w;
        w.path = hostPath;
        if (params.width <= 0 || params.height <= 0 || params.framesPerSecond <= 0 || params.frameCount <= 0 || !drawPicture)
            return w.Fail("bad film description");
        const AVCodec* theora = avcodec_find_encoder_by_name("libtheora");
        // Without sound this stays null, and so does w.audio, which the later steps test.
        const AVCodec* vorbis = params.audioRate > 0 ? avcodec_find_encoder_by_name("libvorbis") : nullptr;
        if (!theora || (params.audioRate > 0 && !vorbis))
            return w.Fail("no Theora or Vorbis encoder in this FFmpeg");
        if (avformat_alloc_output_context2(&w.out, nullptr, "ogg", hostPath.c_str()) < 0 || !w.out)
            return w.Fail("no Ogg writer");
        // The same film description gives the same bytes on every run: the Ogg writer would
        // otherwise draw its stream serial numbers at random, and the sample data would differ
        // from one build to the next.
        w.out->flags |= AVFMT_FLAG_BITEXACT;
        // Such a container stores the codec headers up front, so the encoders must deliver them on
        // opening instead of within the packets.
        const bool globalHeader = (w.out->oformat->flags & AVFMT_GLOBALHEADER) != 0;

        w.video = avcodec_alloc_context3(theora);
        w.videoStream = avformat_new_stream(w.out, nullptr);
        if (!w.video || !w.videoStream)
            return w.Fail("out of memory");
        w.video->width = params.width;
        w.video->height = params.height;
        w.video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick per picture lets the picture number serve as its timestamp: at 15 frames per
        // second, picture 15 is due at 1 s.
        w.video->time_base = AVRational{1, params.framesPerSecond};
        w.video->framerate = AVRational{params.framesPerSecond, 1};
        w.video->gop_size = params.framesPerSecond;
        // High constant quality: the films are tiny and the tests compare decoded pixels with the drawing.
        w.video->flags |= AV_CODEC_FLAG_QSCALE;
        // With the QSCALE flag set the encoder goes by this value, which FFmpeg expects in lambda
        // units, hence the factor.
        w.video->global_quality = 9 * FF_QP2LAMBDA;
        if (globalHeader)
            w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(w.video, theora, nullptr) < 0)
            return w.Fail("cannot start the Theora encoder");
        w.videoStream->time_base = w.video->time_base;
        w.videoStream->avg_frame_rate = w.video->framerate;
        // Copied only after avcodec_open2, which produces the codec headers that the muxer stores.
        if (avcodec_parameters_from_context(w.videoStream->codecpar, w.video) < 0)
            return w.Fail("cannot describe the picture stream");

        if (vorbis) {
            w.audio = avcodec_alloc_context3(vorbis);
            w.audioStream = avformat_new_stream(w.out, nullptr);
            if (!w.audio || !w.audioStream)
                return w.Fail("out of memory");
            // Planar float: with a single channel all samples lie in data[0], where the sound loop
            // below writes them.
            w.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            w.audio->sample_rate = params.audioRate;
            av_channel_layout_default(&w.audio->ch_layout, 1);
            w.audio->time_base = AVRational{1, params.audioRate};
            w.audio->bit_rate = 64000;
            if (globalHeader)
                w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (avcodec_open2(w.audio, vorbis, nullptr) < 0)
                return w.Fail("cannot start the Vorbis encoder");
            w.audioStream->time_base = w.audio->time_base;
            if (avcodec_parameters_from_context(w.audioStream->codecpar, w.audio) < 0)
                return w.Fail("cannot describe the sound stream");
        }

        w.packet = av_packet_alloc();
        w.picture = av_frame_alloc();
        w.sound = av_frame_alloc();
        if (!w.packet || !w.picture || !w.sound)
            return w.Fail("out of memory");
        w.picture->format = AV_PIX_FMT_YUV420P;
        w.picture->width = params.width;
        w.picture->height = params.height;
        if (av_frame_get_buffer(w.picture, 0) < 0)
            return w.Fail("out of memory");
        // A frame_size of 0 means that the encoder sets no fixed length, so 1024 is used.
        const int soundFrame = w.audio ? (w.audio->frame_size > 0 ? w.audio->frame_size : 1024) : 0;
        if (w.audio) {
            w.sound->format = AV_SAMPLE_FMT_FLTP;
            w.sound->sample_rate = params.audioRate;
            w.sound->nb_samples = soundFrame;
            av_channel_layout_default(&w.sound->ch_layout, 1);
            if (av_frame_get_buffer(w.sound, 0) < 0)
                return w.Fail("out of memory");
        }
        w.scaler = sws_getContext(params.width, params.height, AV_PIX_FMT_RGB24, params.width, params.height,
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!w.scaler)
            return w.Fail("cannot convert pictures");

        if (avio_open(&w.out->pb, hostPath.c_str(), AVIO_FLAG_WRITE) < 0)
            return w.Fail("cannot create the file");
        w.fileOpen = true;
        if (avformat_write_header(w.out, nullptr) < 0)
            return w.Fail("cannot write the header");
        w.headerWritten = true;

        const int rgbPitch = params.width * 3;
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(rgbPitch) * params.height);
        // The sound lasts as long as the pictures: 30 frames at 15 per second and 22050 Hz give 30
        // * 22050 / 15 = 44100 samples. The product is formed in 64 bits before the division.
        const std::int64_t totalSamples =
            w.audio ? static_cast<std::int64_t>(params.frameCount) * params.audioRate / params.framesPerSecond : 0;
        int nextPicture = 0;
        std::int64_t nextSample = 0;
        bool good = true;
        while (good && (nextPicture < params.frameCount || nextSample < totalSamples)) {
            // Whichever stream is behind goes next, and a tie goes to the picture. At 15 frames
            // per second and 22050 Hz, picture 1 waits until nextSample has reached 1470. In a
            // silent film the first test is already true, so the null w.audio is not touched.
            const bool pictureFirst =
                nextSample >= totalSamples ||
                (nextPicture < params.frameCount &&
                 av_compare_ts(nextPicture, w.video->time_base, nextSample, w.audio->time_base) <= 0);
            if (pictureFirst) {
                drawPicture(nextPicture, rgb.data(), rgbPitch);
                // The encoder may still hold a reference to the buffer of the previous frame; this
                // call then gives the frame a new one.
                if (av_frame_make_writable(w.picture) < 0)
                    return w.Fail("out of memory");
                const std::uint8_t* src[1] = {rgb.data()};
                const int srcPitch[1] = {rgbPitch};
                sws_scale(w.scaler, src, srcPitch, 0, params.height, w.picture->data, w.picture->linesize);
                w.picture->pts = nextPicture++;
                good = w.Encode(w.video, w.videoStream, w.picture);
            } else {
                if (av_frame_make_writable(w.sound) < 0)
                    return w.Fail("out of memory");
                // The last frame may be short: 44100 samples in frames of 1024 leave 68 for the
                // end.
                const int count = static_cast<int>(std::min<std::int64_t>(soundFrame, totalSamples - nextSample));
                float* samples = reinterpret_cast<float*>(w.sound->data[0]);
                for (int i = 0; i < count; ++i)
                    samples[i] = makeSound ? makeSound(nextSample + i) : 0.0f;
                w.sound->nb_samples = count;
                w.sound->pts = nextSample;
                nextSample += count;
                good = w.Encode(w.audio, w.audioStream, w.sound);
            }
        }
        // A null frame makes the encoder give up the packets it still holds back; without it the
        // end of the film could be lost.
        if (good)
            good = w.Encode(w.video, w.videoStream, nullptr);
        if (good && w.audio)
            good = w.Encode(w.audio, w.audioStream, nullptr);
        // Written here rather than left to the destructor so that a failure can be reported. The
        // flag is cleared first, or the destructor would write a second trailer.
        if (good) {
            w.headerWritten = false;
            good = av_write_trailer(w.out) >= 0;
            if (!good)
                w.Fail("cannot finish the file");
        }
        // Closing writes out what is still buffered, so a full disk may show only now.
        if (good && avio_closep(&w.out->pb) < 0) {
            w.fileOpen = false;
            good = w.Fail("cannot close the file");
        }
        if (good)
            w.fileOpen = false;
        return good;
    }();
    if (!ok)
        std::remove(hostPath.c_str());
    return ok;
}

} // namespace plat
