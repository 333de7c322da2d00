// Reading, processing and writing overlapped: a source that reads ahead on a thread of
// its own and a sink that writes behind on another, each through a bounded queue of
// chunks, so that a render costs about the longest of decoding, the effects and
// encoding, not their sum. The render loop sees an ordinary source and sink.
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
// both sides (an empty chunk list after closing is the end).
class CQVChunkQueue {
public:
    explicit CQVChunkQueue(size_t depth) : m_Depth(depth) {}
    // False when the queue was closed before the chunk fitted.
    bool Push(std::vector<float>&& chunk);
    // False at the end: closed and empty.
    bool Pop(std::vector<float>& chunk);
    void Close();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::vector<float>> m_Chunks;
    size_t m_Depth;
    bool m_bClosed = false;
};

// Reads the source ahead in chunks on its own thread. Read errors reach the reader at
// the point of the stream where they happened.
class CQVReadAheadSource : public IQVSource {
public:
    CQVReadAheadSource(IQVSource& source, uint32_t dwChannels, uint32_t dwChunkFrames = 16384, size_t depth = 4);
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
    std::exception_ptr m_Error;
    std::thread m_Thread;
};

// Writes to the sink behind the caller, in chunks, on its own thread. Finish waits for
// everything to be written and passes on a write error; without Finish (an error on the
// caller's side) the writing stops at once.
class CQVWriteBehindSink : public IQVSink {
public:
    CQVWriteBehindSink(IQVSink& sink, uint32_t dwChannels, uint32_t dwChunkFrames = 16384, size_t depth = 4);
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
    bool m_bFinished = false;
};
