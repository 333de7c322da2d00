// Audio files through libsndfile: reading any format it knows, from a file or from
// standard input, writing WAV, AIFF, FLAC or OGG chosen by the output's extension (or
// --type), and writing atomically: the samples go to an anonymous temporary file in the
// target's folder, which takes the target's place only when everything was written, so
// a failed, interrupted or killed render never leaves a truncated file or a stray
// temporary file behind, and never destroys the file that was there.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sndfile.h>

// Interleaved float frames in and out; the renderer works against these so that it can
// run on files and, in tests, on memory.
class IQVSource {
public:
    virtual ~IQVSource() {}
    // Up to dwFrames frames into pfFrames; fewer only at the end of the stream.
    virtual uint32_t Read(float* pfFrames, uint32_t dwFrames) = 0;
};

class IQVSink {
public:
    virtual ~IQVSink() {}
    virtual void Write(const float* pfFrames, uint32_t dwFrames) = 0;
};

// The file name that stands for standard input or standard output.
bool QVIsPipeName(const std::string& path);

// The folder of a path ("." for a bare name), and the folder for temporary files ($TMPDIR
// or /tmp).
std::string QVFolderOf(const std::string& path);
std::string QVTemporaryFolder();

// A new file in folder that has no name (O_TMPFILE; where the file system lacks it, a
// name removed at once), open for reading and writing: it goes away with its last
// descriptor, however the process ends. Throws a file error saying what it was for.
int QVOpenAnonymousFile(const std::string& folder, const std::string& purpose);

// Tags as libsndfile carries them: (SF_STR_TITLE ... , text).
typedef std::vector<std::pair<int, std::string>> QVTags;

// "title", "artist", ...: the name of a libsndfile string id.
const char* QVTagName(int iTag);

// The libsndfile format for an output path, a --bits choice ("" for the default: 32-bit
// float for WAV and AIFF, 24-bit for FLAC, Vorbis for OGG) and a --type ("" for the
// extension's; needed when the output is "-"; "raw" is headerless little-endian
// samples). Throws a usage error for an unknown type or a width the format cannot hold.
int QVOutputFormat(const std::string& path, const std::string& bits, const std::string& type = "");

// "WAV, 32-bit float", "FLAC, 16-bit", ...
std::string QVDescribeFormat(int iFormat);

// True for formats whose samples are integers, which clip at full scale.
bool QVIsIntegerFormat(int iFormat);

// What may happen to a file that is already there.
struct QVOutputPolicy {
    bool force = false;      // replace a write-protected file
    bool noClobber = false;  // refuse any existing file
};

// The file a render writes for an output name: the name itself, or where its chain of
// symbolic links ends (the links stay, their target gets the samples).
std::string QVResolveOutput(const std::string& output);

// Checks that a render may write to output: its folder exists, it is not a folder itself,
// not the input file (under any name), and the policy allows replacing what is there.
// Throws a file error otherwise. Standard output ("-") always passes.
void QVCheckOutputPath(const std::string& input, const std::string& output, const QVOutputPolicy& policy = {});

// How to read headerless samples (standard input or a file): all fields must be set.
struct QVRawFormat {
    uint32_t rate = 0, channels = 0;
    int subformat = 0; // SF_FORMAT_PCM_16, SF_FORMAT_PCM_24 or SF_FORMAT_FLOAT
};

// "48000:2:16" (rate, channels, 16|24|32f) into a raw format; throws a usage error.
QVRawFormat QVParseRawFormat(const std::string& text);

class CQVInputFile : public IQVSource {
public:
    // Opens the file ("-": standard input) or throws a file error that says why (missing,
    // unreadable, not audio). With pRaw the bytes are read as headerless samples.
    explicit CQVInputFile(const std::string& path, const QVRawFormat* pRaw = nullptr);
    ~CQVInputFile() override;
    CQVInputFile(const CQVInputFile&) = delete;
    CQVInputFile& operator=(const CQVInputFile&) = delete;

    uint32_t Read(float* pfFrames, uint32_t dwFrames) override;

    uint32_t Rate() const { return uint32_t(m_Info.samplerate); }
    uint32_t Channels() const { return uint32_t(m_Info.channels); }
    // The frames libsndfile found (0 when a pipe does not say).
    int64_t Frames() const { return m_Info.frames; }
    // The frames the file's header promises: more than Frames() when the file was cut
    // short after its header was written (libsndfile quietly reads what is there).
    int64_t ClaimedFrames() const { return m_qwClaimed; }
    int Format() const { return m_Info.format; }
    bool IsPipe() const { return m_bPipe; }
    QVTags Tags() const;
    // Why the input ended early (a decoder error after some audio), or "".
    const std::string& ReadError() const { return m_ReadError; }

private:
    // libsndfile's decoders of packed formats can deliver, and write, more frames than
    // asked for (VOX ADPCM, two samples a byte, answers an odd count with one frame
    // more). So the file is read in even chunks into a buffer with room to spare, and
    // the caller's frames are copied out of it; only uncompressed samples, which come
    // exactly as many as asked for, are read straight into a large request.
    enum : uint32_t { kChunkFrames = 4096, kSpareFrames = 64 };
    bool Refill();
    // Up to dwFrames frames from the decoder (with the spare room), the errors handled.
    uint32_t Decode(float* pfFrames, uint32_t dwFrames);
    int64_t HeaderFrames();
    int SpoolCompressedStream();

    std::string m_Path;
    SF_INFO m_Info;
    SNDFILE* m_pFile;
    bool m_bPipe;
    int m_iSpool;               // a FLAC or Ogg stream from standard input, kept whole
    int64_t m_qwClaimed;
    std::vector<float> m_Chunk; // (kChunkFrames + kSpareFrames) frames
    uint32_t m_dwChunkFrames;   // frames in m_Chunk
    uint32_t m_dwChunkUsed;     // of which handed out
    bool m_bExact = false;      // the decoder never writes more than asked for
    uint64_t m_qwDelivered = 0; // frames handed out in all
    std::string m_ReadError;
};

class CQVAtomicOutput : public IQVSink {
public:
    // Opens the output: for a file, an anonymous temporary file in the folder of the file
    // the target resolves to; for "-", standard output. Throws a file error when it
    // cannot. The tags go into the file where its format holds them. qwExpectedFrames is
    // the length announced in a WAV header written to a pipe (0: unknown).
    CQVAtomicOutput(const std::string& target, int iFormat, uint32_t dwRate, uint32_t dwChannels,
                    const QVOutputPolicy& policy = {}, const QVTags& tags = {}, uint64_t qwExpectedFrames = 0);
    // Without Commit the temporary file goes away and the target stays as it was.
    ~CQVAtomicOutput() override;
    CQVAtomicOutput(const CQVAtomicOutput&) = delete;
    CQVAtomicOutput& operator=(const CQVAtomicOutput&) = delete;

    void Write(const float* pfFrames, uint32_t dwFrames) override;
    // Finishes the file and puts it in the target's place; when it replaces a file, it is
    // flushed to disk first (see Commit in audiofile.cpp).
    void Commit();

    // Samples written beyond full scale into an integer format (clipped there).
    uint64_t Clipped() const { return m_qwClipped; }
    // Tags the output format could not hold.
    const std::vector<std::string>& DroppedTags() const { return m_DroppedTags; }
    bool IsPipe() const { return m_iFd == 1; }

private:
    class CWavStream;
    class CFlacStream;
    void OpenTemporary(const QVOutputPolicy& policy);
    void Discard();
    void StartWriteback();

    std::string m_Target;    // as given
    std::string m_Resolved;  // the file written
    std::string m_TempPath;  // the temporary file's name, when it has one
    int m_iFd;
    bool m_bAnonymous;       // m_iFd is an O_TMPFILE file, linked into place on commit
    bool m_bInteger;
    bool m_bNoClobber;
    bool m_bReplaces;        // the target existed when the output was opened
    uint32_t m_dwFrameBytes; // of the samples handed over (floats), for the writeback
    uint64_t m_qwUnflushed;  // bytes handed over since the writeback was last started
    SNDFILE* m_pFile;
    CWavStream* m_pWav;      // WAV and raw, written by hand (see audiofile.cpp)
    CFlacStream* m_pFlac;    // FLAC to a pipe
    uint32_t m_dwChannels;
    uint64_t m_qwClipped;
    std::vector<std::string> m_DroppedTags;
};
