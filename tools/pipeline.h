// Reading, processing and writing overlapped: a source that reads ahead on a thread of
// its own and a sink that writes behind on another, each through a bounded queue of
// chunks, so that a render costs about the longest of decoding, the effects and
// encoding, not their sum. The render loop sees an ordinary source and sink.
//
// The chunks are large (64k frames by default: half a megabyte of stereo floats) and
// their buffers go round between the two sides instead of being allocated anew, so a
// long file costs a few dozen hand-overs and no fresh memory after the first chunks; a
// side is woken only when the other one waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "audiofile.h"

// A bounded queue of chunks of interleaved frames between two threads; closing it wakes
// both sides (an empty chunk list after closing is the end). Used buffers come back
// through Recycle and go out again through Spare, so that their memory is reused.
class CQVChunkQueue {
public:
    explicit CQVChunkQueue(size_t depth) : m_Depth(depth) {}
    // False when the queue was closed before the chunk fitted.
    bool Push(std::vector<float>&& chunk);
    // False at the end: closed and empty.
    bool Pop(std::vector<float>& chunk);
    void Close();
    // A buffer to fill (a recycled one when there is one; empty otherwise), and one the
    // consumer is done with.
    std::vector<float> Spare();
    void Recycle(std::vector<float>&& chunk);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::vector<float>> m_Chunks;
    std::vector<std::vector<float>> m_Spare;
    size_t m_Depth;
    int m_iWaiting = 0; // threads waiting in Push or Pop: only then is there anyone to wake
    bool m_bClosed = false;
};

// The default chunk: 64k frames, a few dozen hand-overs a minute of audio.
enum : uint32_t { kQVPipelineChunkFrames = 65536 };

// Reads the source ahead in chunks on its own thread. Read errors reach the reader at
// the point of the stream where they happened. With a depth of 0 there is no thread:
// Read reads the source directly (for callers that keep every core busy already).
class CQVReadAheadSource : public IQVSource {
public:
    CQVReadAheadSource(IQVSource& source, uint32_t dwChannels, uint32_t dwChunkFrames = kQVPipelineChunkFrames,
                       size_t depth = 3);
    ~CQVReadAheadSource() override;
    uint32_t Read(float* pfFrames, uint32_t dwFrames) override;
    // Waits for the reading thread (after the end, or to stop it early).
    void Stop();

private:
    void Run();

    IQVSource& m_Source;
    uint32_t m_dwChannels, m_dwChunk;
    CQVChunkQueue m_Queue;
    std::vector<float> m_Current;
    size_t m_Pos = 0;
    bool m_bEnd = false;
    bool m_bDirect;
    std::exception_ptr m_Error;
    std::thread m_Thread;
};

// Writes to the sink behind the caller, in chunks, on its own thread. Finish waits for
// everything to be written and passes on a write error; without Finish (an error on the
// caller's side) the writing stops at once. With a depth of 0 there is no thread: the
// chunks are written by the caller as they fill (the sink still sees large writes).
class CQVWriteBehindSink : public IQVSink {
public:
    CQVWriteBehindSink(IQVSink& sink, uint32_t dwChannels, uint32_t dwChunkFrames = kQVPipelineChunkFrames,
                       size_t depth = 3);
    ~CQVWriteBehindSink() override;
    void Write(const float* pfFrames, uint32_t dwFrames) override;
    void Finish();

private:
    void Run();
    void Send();

    IQVSink& m_Sink;
    uint32_t m_dwChannels, m_dwChunk;
    CQVChunkQueue m_Queue;
    std::vector<float> m_Pending;
    std::exception_ptr m_Error;
    std::thread m_Thread;
    bool m_bDirect;
    bool m_bFinished = false;
};
