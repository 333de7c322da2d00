#include "audiofile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include "errors.h"
#include "names.h"

namespace {

std::string Extension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return QVNormalizeName(path.substr(dot + 1));
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Bytes a sample takes in the uncompressed subformats; 0 for the others.
int SampleBytes(int iFormat)
{
    switch (iFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// The tags libsndfile knows, under each name they go by: as people read them (messages),
// as Vorbis comments (FLAC) and as the RIFF INFO ids libsndfile reads back from a WAV
// file (it has none for the licence).
struct TagNames {
    int iTag;
    const char* pShown;
    const char* pVorbis;
    const char* pInfoId;
};
const TagNames kTags[] = {
    {SF_STR_TITLE, "title", "title", "INAM"},
    {SF_STR_COPYRIGHT, "copyright", "copyright", "ICOP"},
    {SF_STR_SOFTWARE, "software", "software", "ISFT"},
    {SF_STR_ARTIST, "artist", "artist", "IART"},
    {SF_STR_COMMENT, "comment", "comment", "ICMT"},
    {SF_STR_DATE, "date", "date", "ICRD"},
    {SF_STR_ALBUM, "album", "album", "IPRD"},
    {SF_STR_LICENSE, "license", "license", nullptr},
    {SF_STR_TRACKNUMBER, "track number", "tracknumber", "ITRK"},
    {SF_STR_GENRE, "genre", "genre", "IGNR"},
};

// The names of a tag; an unknown one is a "tag", kept as a Vorbis "description".
const TagNames& FindTag(int iTag)
{
    static const TagNames kUnknown = {0, "tag", "description", nullptr};
    for (const TagNames& t : kTags)
        if (t.iTag == iTag) return t;
    return kUnknown;
}

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

void PutU16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// Writes all of it, or returns false with errno set.
bool WriteAll(int iFd, const void* p, size_t n)
{
    const char* pc = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t k = ::write(iFd, pc, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        pc += k;
        n -= size_t(k);
    }
    return true;
}

} // namespace

bool QVIsPipeName(const std::string& path) { return path == "-"; }

std::string QVFolderOf(const std::string& path) { return Folder(path); }

std::string QVTemporaryFolder()
{
    const char* pTmp = std::getenv("TMPDIR");
    return pTmp && *pTmp ? pTmp : "/tmp";
}

int QVOpenAnonymousFile(const std::string& folder, const std::string& purpose)
{
    int iFd = -1;
#ifdef O_TMPFILE
    iFd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (iFd < 0) {
        std::string pattern = folder + "/.quillmark-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        iFd = ::mkstemp(name.data());
        if (iFd >= 0) ::unlink(name.data());
    }
    if (iFd < 0) throw QVFileError("cannot keep " + purpose + " in '" + folder + "': " + std::strerror(errno));
    return iFd;
}

const char* QVTagName(int iTag)
{
    return FindTag(iTag).pShown;
}

int QVOutputFormat(const std::string& path, const std::string& bits, const std::string& type)
{
    const std::string ext = type.empty() ? Extension(path) : QVNormalizeName(type);
    int iMajor = 0;
    if (ext == "wav" || ext == "wave") iMajor = SF_FORMAT_WAV;
    else if (ext == "aif" || ext == "aiff" || ext == "aifc") iMajor = SF_FORMAT_AIFF;
    else if (ext == "flac") iMajor = SF_FORMAT_FLAC;
    else if (ext == "ogg" || ext == "oga") iMajor = SF_FORMAT_OGG;
    else if (ext == "raw" && !type.empty()) iMajor = SF_FORMAT_RAW;
    else if (!type.empty())
        throw QVUsageError("--type " + type + " is not an output format; use wav, aiff, flac, ogg or raw");
    else if (QVIsPipeName(path))
        throw QVUsageError("give the format of standard output with --type (-t): wav, aiff, flac, ogg or raw");
    else
        throw QVUsageError("cannot write '" + path + "': unknown output format '" +
                           (ext.empty() ? std::string("(no extension)") : "." + ext) +
                           "'; use .wav, .aiff, .flac or .ogg, or give --type");

    if (iMajor == SF_FORMAT_OGG) {
        if (!bits.empty()) throw QVUsageError("--bits does not apply to OGG output (always Vorbis)");
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    if (bits.empty()) return iMajor | (iMajor == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
    if (bits == "16") return iMajor | SF_FORMAT_PCM_16;
    if (bits == "24") return iMajor | SF_FORMAT_PCM_24;
    if (bits == "32f" && iMajor != SF_FORMAT_FLAC) return iMajor | SF_FORMAT_FLOAT;
    if (bits == "32f") throw QVUsageError("FLAC holds no float samples: use --bits 16 or 24 for '" + path + "'");
    throw QVUsageError("--bits " + bits + " is not a sample format; use 16, 24 or 32f");
}

std::string QVDescribeFormat(int iFormat)
{
    std::string out;
    switch (iFormat & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: out = "WAV"; break;
    case SF_FORMAT_AIFF: out = "AIFF"; break;
    case SF_FORMAT_FLAC: out = "FLAC"; break;
    case SF_FORMAT_OGG: out = "OGG"; break;
    case SF_FORMAT_RAW: out = "raw"; break;
    default: out = "audio"; break;
    }
    switch (iFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return out + ", 16-bit";
    case SF_FORMAT_PCM_24: return out + ", 24-bit";
    case SF_FORMAT_PCM_32: return out + ", 32-bit";
    case SF_FORMAT_FLOAT: return out + ", 32-bit float";
    case SF_FORMAT_DOUBLE: return out + ", 64-bit float";
    case SF_FORMAT_VORBIS: return out + " Vorbis";
    default: return out;
    }
}

bool QVIsIntegerFormat(int iFormat)
{
    const int iSub = iFormat & SF_FORMAT_SUBMASK;
    return iSub != SF_FORMAT_FLOAT && iSub != SF_FORMAT_DOUBLE && iSub != SF_FORMAT_VORBIS;
}

std::string QVResolveOutput(const std::string& output)
{
    std::string path = output;
    for (int i = 0; i < 40; ++i) { // as many links as the kernel follows
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) return path;
        const std::string link(buf.data(), size_t(n));
        path = (link[0] == '/' || path.find('/') == std::string::npos) ? link : Folder(path) + "/" + link;
    }
    throw QVFileError("output '" + output + "' is a loop of symbolic links");
}

void QVCheckOutputPath(const std::string& input, const std::string& output, const QVOutputPolicy& policy)
{
    if (QVIsPipeName(output)) return;
    const std::string file = QVResolveOutput(output);
    struct stat folder;
    const std::string dir = Folder(file);
    if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        throw QVFileError("output folder '" + dir + "' does not exist");
    struct stat out, in;
    if (::stat(file.c_str(), &out) != 0) return; // a new file
    if (S_ISDIR(out.st_mode)) throw QVFileError("output '" + output + "' is a folder; give a file name");
    if (!QVIsPipeName(input) && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw QVFileError("output '" + output + "' is the input file; choose another output name");
    if (policy.noClobber) throw QVFileError("output '" + output + "' exists; --no-clobber keeps it");
    // By the mode bits, not access(): a write-protected file is one its owner marked so,
    // whoever runs the render.
    if (!(out.st_mode & 0222) && !policy.force)
        throw QVFileError("output '" + output + "' is write-protected; --force replaces it");
}

QVRawFormat QVParseRawFormat(const std::string& text)
{
    QVRawFormat raw;
    unsigned rate = 0, channels = 0;
    char bits[8] = {};
    char extra = 0;
    if (std::sscanf(text.c_str(), "%u:%u:%7[0-9f]%c", &rate, &channels, bits, &extra) == 3 && rate > 0 &&
        channels > 0 && channels <= 64) {
        const std::string b = bits;
        raw.subformat = b == "16" ? SF_FORMAT_PCM_16 : b == "24" ? SF_FORMAT_PCM_24 : b == "32f" ? SF_FORMAT_FLOAT : 0;
        raw.rate = rate;
        raw.channels = channels;
        if (raw.subformat) return raw;
    }
    throw QVUsageError("--raw-input " + text + ": write RATE:CHANNELS:BITS with BITS 16, 24 or 32f, for example 48000:2:16");
}

// ---------------------------------------------------------------------------------------

CQVInputFile::CQVInputFile(const std::string& path, const QVRawFormat* pRaw)
    : m_Path(path), m_Info(), m_pFile(nullptr), m_bPipe(QVIsPipeName(path)), m_iSpool(-1), m_qwClaimed(0), m_dwChunkFrames(0),
      m_dwChunkUsed(0)
{
    if (pRaw) {
        m_Info.samplerate = int(pRaw->rate);
        m_Info.channels = int(pRaw->channels);
        m_Info.format = SF_FORMAT_RAW | pRaw->subformat | SF_ENDIAN_LITTLE;
    }
    if (m_bPipe) {
        m_Path = "standard input";
        m_iSpool = pRaw ? -1 : SpoolCompressedStream();
        m_pFile = sf_open_fd(m_iSpool >= 0 ? m_iSpool : STDIN_FILENO, SFM_READ, &m_Info, SF_FALSE);
    } else {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) throw QVFileError("input file '" + path + "' does not exist");
            throw QVFileError("cannot read '" + path + "': " + std::strerror(errno));
        }
        if (S_ISDIR(st.st_mode)) throw QVFileError("input '" + path + "' is a folder, not an audio file");
        if (::access(path.c_str(), R_OK) != 0)
            throw QVFileError("cannot read '" + path + "': " + std::strerror(errno));
        m_pFile = sf_open(path.c_str(), SFM_READ, &m_Info);
    }
    if (!m_pFile)
        throw QVFileError("cannot read '" + m_Path + "': not an audio file in a supported format (" +
                          sf_strerror(nullptr) + "); WAV, AIFF, FLAC and OGG are read" +
                          (m_bPipe && !pRaw ? ", and headerless samples with --raw-input" : ""));
    // A stream of unknown length reports a huge count (or the largest a WAV header
    // holds); progress and the length announced downstream want none.
    const int64_t frameBytes = int64_t(std::max(SampleBytes(m_Info.format), 1)) * std::max(m_Info.channels, 1);
    if (m_Info.frames < 0 || m_Info.frames == SF_COUNT_MAX || (m_bPipe && m_Info.frames * frameBytes >= 0x7FFFF000))
        m_Info.frames = 0;
    m_qwClaimed = std::max<int64_t>(m_Info.frames, m_bPipe ? 0 : HeaderFrames());
    m_Chunk.resize(size_t(kChunkFrames + kSpareFrames) * size_t(m_Info.channels > 0 ? m_Info.channels : 1));
    // Uncompressed samples are decoded exactly as many as asked for (FLAC holds integer
    // samples too, but through a decoder of its own).
    m_bExact = SampleBytes(m_Info.format) != 0 && (m_Info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC;
}

CQVInputFile::~CQVInputFile()
{
    if (m_pFile) sf_close(m_pFile);
    if (m_iSpool >= 0) ::close(m_iSpool);
}

// libsndfile reads WAV, AIFF and headerless samples from a pipe as they come, but its
// FLAC and Vorbis decoders lose the bytes it looked at to find the format. So standard
// input is peeked at without being consumed (tee(2) copies from a pipe and leaves the
// data in it), and a FLAC or Ogg stream is first copied whole into an anonymous file in
// the temporary folder, which goes away with the process. Returns that file, or -1 to
// read standard input itself.
int CQVInputFile::SpoolCompressedStream()
{
    struct stat st;
    if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
    int peek[2];
    if (::pipe(peek) != 0) return -1;
    char magic[4] = {};
    ssize_t n = 0;
    for (int i = 0; i < 2000; ++i) { // until four bytes have arrived, the stream ends, or 2 s passed
        n = ::tee(STDIN_FILENO, peek[1], sizeof magic, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || n >= ssize_t(sizeof magic)) break;
        ::usleep(1000);
    }
    if (n > 0) n = ::read(peek[0], magic, sizeof magic);
    ::close(peek[0]);
    ::close(peek[1]);
    if (n < ssize_t(sizeof magic) || (std::memcmp(magic, "fLaC", 4) != 0 && std::memcmp(magic, "OggS", 4) != 0))
        return -1;

    const std::string dir = QVTemporaryFolder();
    const int iFd = QVOpenAnonymousFile(dir, "standard input");
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t k = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (k < 0 && errno == EINTR) continue;
        if (k == 0) break;
        if (k < 0 || !WriteAll(iFd, buffer.data(), size_t(k))) {
            const int iErr = errno;
            ::close(iFd);
            throw QVFileError("cannot keep standard input in '" + dir + "': " + std::strerror(iErr));
        }
    }
    ::lseek(iFd, 0, SEEK_SET);
    return iFd;
}

// libsndfile sizes a file's audio by what the file holds and only logs a header that
// promises more. The promise is in the WAV "data" chunk's size and the AIFF "COMM"
// chunk's frame count.
int64_t CQVInputFile::HeaderFrames()
{
    const int iType = m_Info.format & SF_FORMAT_TYPEMASK;
    const bool bWav = iType == SF_FORMAT_WAV || iType == SF_FORMAT_WAVEX;
    if (!bWav && iType != SF_FORMAT_AIFF) return 0;
    SF_CHUNK_INFO chunk;
    std::memset(&chunk, 0, sizeof chunk);
    std::strcpy(chunk.id, bWav ? "data" : "COMM");
    chunk.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(m_pFile, &chunk);
    if (!it || sf_get_chunk_size(it, &chunk) != SF_ERR_NO_ERROR) return 0;
    if (bWav) {
        const int64_t frameBytes = int64_t(SampleBytes(m_Info.format)) * m_Info.channels;
        // Streams written without knowing their length say so with these sizes.
        if (!frameBytes || chunk.datalen == 0 || chunk.datalen >= 0x7FFFF000u) return 0;
        return int64_t(chunk.datalen) / frameBytes;
    }
    unsigned char comm[18] = {};
    if (chunk.datalen < 6) return 0;
    chunk.data = comm;
    chunk.datalen = sizeof comm;
    if (sf_get_chunk_data(it, &chunk) != SF_ERR_NO_ERROR) return 0;
    return (int64_t(comm[2]) << 24) | (int64_t(comm[3]) << 16) | (int64_t(comm[4]) << 8) | int64_t(comm[5]);
}

QVTags CQVInputFile::Tags() const
{
    QVTags tags;
    for (int i = SF_STR_FIRST; i <= SF_STR_LAST; ++i)
        if (const char* p = sf_get_string(m_pFile, i))
            if (*p) tags.push_back({i, p});
    return tags;
}

bool CQVInputFile::Refill()
{
    const uint32_t n = Decode(m_Chunk.data(), kChunkFrames);
    // Whatever more than a chunk a decoder claims beyond the spare room is not there.
    m_dwChunkFrames = std::min<uint32_t>(n, kChunkFrames + kSpareFrames);
    m_dwChunkUsed = 0;
    return m_dwChunkFrames > 0;
}

uint32_t CQVInputFile::Decode(float* pfFrames, uint32_t dwFrames)
{
    if (!m_ReadError.empty()) return 0;
    sf_count_t n = sf_readf_float(m_pFile, pfFrames, dwFrames);
    if (n < 0 || (n < sf_count_t(dwFrames) && sf_error(m_pFile) != SF_ERR_NO_ERROR)) {
        // A decoder that fails after some audio (a FLAC file cut short loses its sync)
        // ends the input there: what came before is kept, and the error reported.
        if (m_qwDelivered == 0 && n <= 0) throw QVFileError("cannot read '" + m_Path + "': " + sf_strerror(m_pFile));
        m_ReadError = sf_strerror(m_pFile);
        if (m_ReadError.rfind("Error : ", 0) == 0) m_ReadError.erase(0, 8);
        while (!m_ReadError.empty() && (m_ReadError.back() == '.' || m_ReadError.back() == '\n')) m_ReadError.pop_back();
        n = std::max<sf_count_t>(n, 0);
    }
    return uint32_t(std::min<sf_count_t>(n, sf_count_t(dwFrames) + kSpareFrames));
}

uint32_t CQVInputFile::Read(float* pfFrames, uint32_t dwFrames)
{
    const size_t channels = size_t(m_Info.channels);
    uint32_t dwDone = 0;
    while (dwDone < dwFrames) {
        if (m_dwChunkUsed == m_dwChunkFrames && m_bExact && dwFrames - dwDone >= kChunkFrames) {
            // Large reads of plain samples go straight into the caller's frames.
            const uint32_t n = std::min(Decode(pfFrames + dwDone * channels, dwFrames - dwDone), dwFrames - dwDone);
            dwDone += n;
            m_qwDelivered += n;
            if (n == 0) break;
            continue;
        }
        if (m_dwChunkUsed == m_dwChunkFrames && !Refill()) break;
        const uint32_t n = std::min(dwFrames - dwDone, m_dwChunkFrames - m_dwChunkUsed);
        std::copy_n(m_Chunk.data() + m_dwChunkUsed * channels, n * channels, pfFrames + dwDone * channels);
        m_dwChunkUsed += n;
        dwDone += n;
        m_qwDelivered += n; // counted as it goes: a decoder error later in this call keeps them
    }
    return dwDone;
}

// ---------------------------------------------------------------------------------------

// WAV and raw output, written by hand around libsndfile's sample conversion. libsndfile
// writes float WAV with a 16-byte fmt chunk, which other tools read with a warning (a
// format other than PCM carries the two-byte extension size, and sox says "wave header
// missing extended part of fmt chunk"), and it writes no WAV to a pipe at all. Here the
// header is the canonical one (fmt with its extension size for float, a fact chunk, the
// tags in a LIST INFO chunk, then data); the samples are converted by libsndfile as
// headerless little-endian data through its virtual I/O, so their values are the same
// as in every other format it writes. On a file the sizes are set when it is finished;
// on a pipe the header announces the expected length (or the largest, when unknown).
class CQVAtomicOutput::CWavStream {
public:
    CWavStream(int iFd, int iFormat, uint32_t dwRate, uint32_t dwChannels, const QVTags& tags,
               uint64_t qwExpectedFrames, std::vector<std::string>& dropped)
        : m_iFd(iFd), m_bHeader((iFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV),
          m_bFloat((iFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT),
          m_dwFrameBytes(uint32_t(SampleBytes(iFormat)) * dwChannels)
    {
        if (m_bHeader) {
            std::string info;
            for (const auto& tag : tags) {
                const char* pId = FindTag(tag.first).pInfoId;
                if (!pId) {
                    dropped.push_back(QVTagName(tag.first));
                    continue;
                }
                const std::string text = tag.second + '\0';
                info += pId;
                PutU32(info, uint32_t(text.size()));
                info += text;
                if (text.size() % 2) info += '\0';
            }
            m_Header = "RIFF";
            PutU32(m_Header, 0);
            m_Header += "WAVEfmt ";
            PutU32(m_Header, m_bFloat ? 18 : 16);
            PutU16(m_Header, m_bFloat ? 3 : 1);
            PutU16(m_Header, dwChannels);
            PutU32(m_Header, dwRate);
            PutU32(m_Header, dwRate * m_dwFrameBytes);
            PutU16(m_Header, m_dwFrameBytes);
            PutU16(m_Header, uint32_t(SampleBytes(iFormat)) * 8);
            if (m_bFloat) {
                PutU16(m_Header, 0);
                m_Header += "fact";
                PutU32(m_Header, 4);
                m_dwFactAt = uint32_t(m_Header.size());
                PutU32(m_Header, 0);
            }
            if (!info.empty()) {
                m_Header += "LIST";
                PutU32(m_Header, uint32_t(info.size() + 4));
                m_Header += "INFO" + info;
            }
            m_Header += "data";
            PutU32(m_Header, 0);
            SetSizes(qwExpectedFrames ? qwExpectedFrames * m_dwFrameBytes : uint64_t(kUnknownSize));
            if (!WriteAll(m_iFd, m_Header.data(), m_Header.size())) throw Failure();
        } else {
            for (const auto& tag : tags) dropped.push_back(QVTagName(tag.first));
        }
        SF_VIRTUAL_IO io = {Length, Seek, Read, WriteBytes, Tell};
        SF_INFO info = SF_INFO();
        info.samplerate = int(dwRate);
        info.channels = int(dwChannels);
        info.format = SF_FORMAT_RAW | (iFormat & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
        m_pSamples = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (!m_pSamples) throw QVFileError(std::string("cannot write samples: ") + sf_strerror(nullptr));
        sf_command(m_pSamples, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    ~CWavStream()
    {
        if (m_pSamples) sf_close(m_pSamples);
    }

    // The errno of a failed write, for the message.
    struct Failure {};

    void Write(const float* pfFrames, uint32_t dwFrames)
    {
        if (sf_writef_float(m_pSamples, pfFrames, dwFrames) != sf_count_t(dwFrames)) throw Failure();
    }

    // Finishes the samples; on a file, pads the data to an even length and sets the sizes.
    void Finish(bool bSeekable)
    {
        const int iClose = sf_close(m_pSamples);
        m_pSamples = nullptr;
        if (iClose != 0 || m_iErrno) throw Failure();
        if (!m_bHeader || !bSeekable) return;
        if (m_qwData % 2 && !WriteAll(m_iFd, "", 1)) throw Failure();
        SetSizes(m_qwData);
        if (::pwrite(m_iFd, m_Header.data(), m_Header.size(), 0) != ssize_t(m_Header.size())) throw Failure();
    }

    int Errno() const { return m_iErrno; }
    // Without a file (iFd -1) the samples collect in memory, to be taken after each Write.
    std::string TakeBytes()
    {
        std::string out;
        out.swap(m_Memory);
        return out;
    }

private:
    // The data size that says "a stream of unknown length", as sox writes and reads it.
    enum : uint32_t { kUnknownSize = 0x7FFFF000u };

    void SetSizes(uint64_t qwData)
    {
        const uint64_t qwMost = 0xFFFFFFFEu - m_Header.size();
        const uint32_t dwData = uint32_t(std::min(qwData, qwMost));
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) m_Header[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        };
        put(4, uint32_t(m_Header.size() - 8 + dwData + (dwData % 2)));
        put(m_Header.size() - 4, dwData);
        if (m_dwFactAt) put(m_dwFactAt, dwData / m_dwFrameBytes);
    }

    static sf_count_t Length(void* p) { return sf_count_t(static_cast<CWavStream*>(p)->m_qwData); }
    static sf_count_t Tell(void* p) { return sf_count_t(static_cast<CWavStream*>(p)->m_qwData); }
    // Headerless samples are written straight through; only "where am I" is asked.
    static sf_count_t Seek(sf_count_t offset, int whence, void* p)
    {
        const sf_count_t now = sf_count_t(static_cast<CWavStream*>(p)->m_qwData);
        if ((whence == SEEK_CUR && offset == 0) || (whence != SEEK_CUR && offset == (whence == SEEK_SET ? now : 0)))
            return now;
        return -1;
    }
    static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t WriteBytes(const void* pData, sf_count_t count, void* p)
    {
        CWavStream* pThis = static_cast<CWavStream*>(p);
        if (pThis->m_iErrno) return 0;
        if (pThis->m_iFd < 0) {
            pThis->m_Memory.append(static_cast<const char*>(pData), size_t(count));
        } else if (!WriteAll(pThis->m_iFd, pData, size_t(count))) {
            pThis->m_iErrno = errno ? errno : EIO;
            return 0;
        }
        pThis->m_qwData += uint64_t(count);
        return count;
    }

    int m_iFd;
    bool m_bHeader, m_bFloat;
    uint32_t m_dwFrameBytes;
    uint32_t m_dwFactAt = 0;
    std::string m_Header;
    SNDFILE* m_pSamples = nullptr;
    uint64_t m_qwData = 0;
    int m_iErrno = 0;
    std::string m_Memory;
};

// FLAC to a pipe, which libsndfile refuses (it writes the stream's header last): libFLAC's
// stream encoder, fed with integer samples converted as libsndfile converts them for a
// FLAC file (scaled by 2^(bits-1), rounded, clipped), so that a stream and a file hold
// the same values; the tags as Vorbis comments under libsndfile's names. The header cannot be finished on a pipe, so it carries the expected length
// (if known) and no checksum.
class CQVAtomicOutput::CFlacStream {
public:
    CFlacStream(int iFd, int iFormat, uint32_t dwRate, uint32_t dwChannels, const QVTags& tags,
                uint64_t qwExpectedFrames, std::vector<std::string>& dropped)
        : m_iFd(iFd), m_dwChannels(dwChannels), m_iBytes(SampleBytes(iFormat))
    {
        m_pComments.reset(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
        m_pEncoder.reset(FLAC__stream_encoder_new());
        if (!m_pEncoder || !m_pComments) throw QVFileError("out of memory starting a FLAC stream");
        FLAC__StreamEncoder* pEncoder = m_pEncoder.get();
        for (const auto& tag : tags) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, FindTag(tag.first).pVorbis,
                                                                                tag.second.c_str()) ||
                !FLAC__metadata_object_vorbiscomment_append_comment(m_pComments.get(), entry, false))
                dropped.push_back(QVTagName(tag.first));
        }
        FLAC__stream_encoder_set_channels(pEncoder, dwChannels);
        FLAC__stream_encoder_set_bits_per_sample(pEncoder, unsigned(m_iBytes * 8));
        FLAC__stream_encoder_set_sample_rate(pEncoder, dwRate);
        FLAC__stream_encoder_set_compression_level(pEncoder, 5);
        if (qwExpectedFrames) FLAC__stream_encoder_set_total_samples_estimate(pEncoder, qwExpectedFrames);
        m_apMetadata[0] = m_pComments.get();
        if (m_pComments->data.vorbis_comment.num_comments) FLAC__stream_encoder_set_metadata(pEncoder, m_apMetadata, 1);
        const FLAC__StreamEncoderInitStatus status =
            FLAC__stream_encoder_init_stream(pEncoder, WriteBytes, nullptr, nullptr, nullptr, this);
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            throw QVFileError(std::string("cannot write FLAC at ") + std::to_string(dwRate) + " Hz: " +
                              FLAC__StreamEncoderInitStatusString[status]);
    }

    void Write(const float* pfFrames, uint32_t dwFrames)
    {
        const size_t n = size_t(dwFrames) * m_dwChannels;
        const float fScale = m_iBytes == 2 ? 32768.0f : 8388608.0f;
        const int32_t lMost = m_iBytes == 2 ? 0x7FFF : 0x7FFFFF;
        m_Ints.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const float x = pfFrames[i] * fScale;
            m_Ints[i] = x >= float(lMost) ? lMost : x <= -fScale ? -lMost - 1 : int32_t(std::lrintf(x));
        }
        if (!FLAC__stream_encoder_process_interleaved(m_pEncoder.get(), m_Ints.data(), dwFrames)) throw CWavStream::Failure();
    }

    void Finish()
    {
        if (!FLAC__stream_encoder_finish(m_pEncoder.get())) throw CWavStream::Failure();
    }

    int Errno() const { return m_iErrno; }

private:
    static FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte pData[], size_t bytes,
                                                     uint32_t, uint32_t, void* p)
    {
        CFlacStream* pThis = static_cast<CFlacStream*>(p);
        if (WriteAll(pThis->m_iFd, pData, bytes)) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        pThis->m_iErrno = errno ? errno : EIO;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    int m_iFd;
    uint32_t m_dwChannels;
    int m_iBytes;
    std::vector<int32_t> m_Ints;
    int m_iErrno = 0;
    struct MetadataDeleter {
        void operator()(FLAC__StreamMetadata* p) const { FLAC__metadata_object_delete(p); }
    };
    struct EncoderDeleter {
        void operator()(FLAC__StreamEncoder* p) const { FLAC__stream_encoder_delete(p); }
    };
    std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter> m_pComments;
    FLAC__StreamMetadata* m_apMetadata[1] = {nullptr};
    // Last, so that it goes first: deleting an unfinished encoder still writes through
    // this object.
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> m_pEncoder;
};

CQVAtomicOutput::CQVAtomicOutput(const std::string& target, int iFormat, uint32_t dwRate, uint32_t dwChannels,
                                 const QVOutputPolicy& policy, const QVTags& tags, uint64_t qwExpectedFrames)
    : m_Target(target), m_iFd(-1), m_bAnonymous(false), m_bInteger(QVIsIntegerFormat(iFormat)),
      m_bNoClobber(policy.noClobber), m_bReplaces(false),
      m_dwFrameBytes(uint32_t(sizeof(float)) * dwChannels), m_qwUnflushed(0), m_pFile(nullptr), m_pWav(nullptr), m_pFlac(nullptr), m_dwChannels(dwChannels), m_qwClipped(0)
{
    const int iType = iFormat & SF_FORMAT_TYPEMASK;
    const bool bByHand = iType == SF_FORMAT_WAV || iType == SF_FORMAT_RAW;
    SF_INFO info = SF_INFO();
    info.samplerate = int(dwRate);
    info.channels = int(dwChannels);
    info.format = bByHand ? (SF_FORMAT_RAW | (iFormat & SF_FORMAT_SUBMASK)) : iFormat;
    if (!sf_format_check(&info) || (iType == SF_FORMAT_WAV && uint64_t(dwRate) * dwChannels * 8 > 0xFFFFFFFFu))
        throw QVFileError("cannot write '" + target + "' as " + QVDescribeFormat(iFormat) + " at " +
                          std::to_string(dwRate) + " Hz with " + std::to_string(dwChannels) + " channel(s)");

    const bool bFlacStream = QVIsPipeName(target) && iType == SF_FORMAT_FLAC;
    if (QVIsPipeName(target)) {
        if (!bByHand && !bFlacStream)
            throw QVUsageError(QVDescribeFormat(iFormat) + " cannot be written to a pipe (its header is written last); "
                               "use --type wav, flac or raw");
        m_Target = "standard output";
        m_iFd = STDOUT_FILENO;
    } else {
        OpenTemporary(policy);
    }
    const std::string name = m_Target;
    try {
        if (bFlacStream) {
            m_pFlac = new CFlacStream(m_iFd, iFormat, dwRate, dwChannels, tags, qwExpectedFrames, m_DroppedTags);
        } else if (bByHand) {
            m_pWav = new CWavStream(m_iFd, iFormat, dwRate, dwChannels, tags, qwExpectedFrames, m_DroppedTags);
        } else {
            info.format = iFormat;
            m_pFile = sf_open_fd(m_iFd, SFM_WRITE, &info, SF_FALSE);
            if (!m_pFile) throw QVFileError("cannot write '" + name + "': " + sf_strerror(nullptr));
            // Integer formats: clip out-of-range samples instead of letting them wrap around.
            sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
            // libsndfile accepts every tag for AIFF but writes only the first five.
            const bool bAiff = iType == SF_FORMAT_AIFF;
            for (const auto& tag : tags)
                if ((bAiff && tag.first > SF_STR_COMMENT) || sf_set_string(m_pFile, tag.first, tag.second.c_str()) != 0)
                    m_DroppedTags.push_back(QVTagName(tag.first));
        }
    } catch (CWavStream::Failure&) {
        const int iErr = errno;
        Discard();
        throw QVFileError("cannot write '" + name + "': " + std::strerror(iErr));
    } catch (...) {
        Discard();
        throw;
    }
}

// An anonymous file in the folder of the file written (O_TMPFILE), linked into place on
// commit: whatever ends the process, even SIGKILL or a power cut, nothing stays behind.
// Where the file system has no anonymous files, a hidden name beside the target, removed
// on every way out the process itself sees.
void CQVAtomicOutput::OpenTemporary(const QVOutputPolicy& policy)
{
    m_Resolved = QVResolveOutput(m_Target);
    const std::string dir = Folder(m_Resolved);
    struct stat existing;
    const bool bExists = ::stat(m_Resolved.c_str(), &existing) == 0;
    m_bReplaces = bExists;
    if (bExists && policy.noClobber) throw QVFileError("output '" + m_Target + "' exists; --no-clobber keeps it");
    if (bExists && !(existing.st_mode & 0222) && !policy.force)
        throw QVFileError("output '" + m_Target + "' is write-protected; --force replaces it");

#ifdef O_TMPFILE
    m_iFd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    m_bAnonymous = m_iFd >= 0;
#endif
    if (m_iFd < 0) {
        std::string pattern = dir + "/." + BaseName(m_Resolved) + ".quillmark-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        m_iFd = ::mkstemp(name.data());
        if (m_iFd < 0) throw QVFileError("cannot write beside '" + m_Target + "': " + std::strerror(errno));
        m_TempPath = name.data();
    }
    // The temporary file is private; give it the mode an ordinary new file gets, or the
    // mode of the file it is going to replace.
    mode_t mode;
    if (bExists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(m_iFd, mode) != 0) { /* the private mode is still a working file */ }
}

CQVAtomicOutput::~CQVAtomicOutput() { Discard(); }

void CQVAtomicOutput::Discard()
{
    delete m_pWav;
    m_pWav = nullptr;
    delete m_pFlac;
    m_pFlac = nullptr;
    if (m_pFile) sf_close(m_pFile);
    m_pFile = nullptr;
    if (m_iFd > STDERR_FILENO) ::close(m_iFd);
    m_iFd = -1;
    if (!m_TempPath.empty()) ::unlink(m_TempPath.c_str());
    m_TempPath.clear();
}

// An output that replaces a file is flushed to disk before it takes the file's place
// (Commit). So that the flush does not wait for the whole file at the end, the kernel is
// asked every few megabytes to start writing out what has been written so far, while the
// render goes on; the flush then waits for the last part only.
void CQVAtomicOutput::StartWriteback()
{
    enum : uint64_t { kWritebackBytes = 4u << 20 };
    if (!m_bReplaces || IsPipe() || m_qwUnflushed < kWritebackBytes) return;
    m_qwUnflushed = 0;
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a hint: where it fails, Commit's fsync does all the work.
    ::sync_file_range(m_iFd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void CQVAtomicOutput::Write(const float* pfFrames, uint32_t dwFrames)
{
    // As libsndfile clips: whatever lies beyond full scale (and what is no number).
    if (m_bInteger)
        for (size_t i = 0, n = size_t(dwFrames) * m_dwChannels; i < n; ++i) m_qwClipped += !(std::fabs(pfFrames[i]) <= 1.0f);
    try {
        if (m_pFlac) {
            m_pFlac->Write(pfFrames, dwFrames);
        } else if (m_pWav) {
            m_pWav->Write(pfFrames, dwFrames);
        } else if (sf_writef_float(m_pFile, pfFrames, dwFrames) != sf_count_t(dwFrames)) {
            throw QVFileError("cannot write '" + m_Target + "': " + sf_strerror(m_pFile));
        }
    } catch (CWavStream::Failure&) {
        const int iErr = m_pFlac ? m_pFlac->Errno() : m_pWav->Errno();
        throw QVFileError("cannot write '" + m_Target + "': " + std::strerror(iErr ? iErr : EIO));
    }
    m_qwUnflushed += uint64_t(dwFrames) * m_dwFrameBytes;
    StartWriteback();
}

void CQVAtomicOutput::Commit()
{
    if (m_pFlac) {
        try {
            m_pFlac->Finish();
        } catch (CWavStream::Failure&) {
            throw QVFileError("cannot write '" + m_Target + "': " + std::strerror(m_pFlac->Errno() ? m_pFlac->Errno() : EIO));
        }
        delete m_pFlac;
        m_pFlac = nullptr;
    } else if (m_pWav) {
        try {
            m_pWav->Finish(!IsPipe());
        } catch (CWavStream::Failure&) {
            const int iErr = m_pWav->Errno() ? m_pWav->Errno() : errno;
            throw QVFileError("cannot write '" + m_Target + "': " + std::strerror(iErr ? iErr : EIO));
        }
        delete m_pWav;
        m_pWav = nullptr;
    } else {
        const int iClose = sf_close(m_pFile);
        m_pFile = nullptr;
        if (iClose != 0) throw QVFileError("cannot write '" + m_Target + "': " + sf_error_number(iClose));
    }
    if (IsPipe()) {
        m_iFd = -1;
        return;
    }
    if (m_bAnonymous) {
        // A new name straight away; over an existing file, through a hidden name and a
        // rename, which replaces the file in one step.
        const std::string proc = "/proc/self/fd/" + std::to_string(m_iFd);
        auto link = [&](const std::string& name) {
            return ::linkat(m_iFd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
                   ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (!link(m_Resolved)) {
            if (errno != EEXIST) throw QVFileError("cannot write '" + m_Target + "': " + std::strerror(errno));
            if (m_bNoClobber) throw QVFileError("output '" + m_Target + "' exists; --no-clobber keeps it");
            for (int i = 0;; ++i) {
                const std::string name = Folder(m_Resolved) + "/." + BaseName(m_Resolved) + ".quillmark-" +
                                         std::to_string(::getpid()) + "-" + std::to_string(i);
                if (link(name)) {
                    m_TempPath = name;
                    break;
                }
                if (errno != EEXIST || i > 100)
                    throw QVFileError("cannot write beside '" + m_Target + "': " + std::strerror(errno));
            }
        }
    }
    // Durability as sox and cp give it, plus one guarantee: no crash loses data that was
    // there before. A hidden name is renamed over whatever is at the target by then; when
    // that is a file (a render over an earlier one, or over the file a link points to),
    // the output is flushed to disk first, so that a crash right after cannot leave an
    // empty or half-written file where the old one was. A new file is not: a crash can
    // then cost at most the new file (missing or partial), while the input is intact and
    // the render can be run again; and in a batch the flushes of new files would queue up
    // at the disk.
    if (!m_TempPath.empty() && ::access(m_Resolved.c_str(), F_OK) == 0 && ::fsync(m_iFd) != 0)
        throw QVFileError("cannot write '" + m_Target + "': " + std::strerror(errno));
    if (::close(m_iFd) != 0) {
        m_iFd = -1;
        throw QVFileError("cannot write '" + m_Target + "': " + std::strerror(errno));
    }
    m_iFd = -1;
    if (!m_TempPath.empty()) {
        if (::rename(m_TempPath.c_str(), m_Resolved.c_str()) != 0)
            throw QVFileError("cannot replace '" + m_Target + "': " + std::strerror(errno));
        m_TempPath.clear();
    }
}
