#include "pipeline.h"

#include <algorithm>
#include <cstring>

bool CQVChunkQueue::Push(std::vector<float>&& chunk)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [&] { return m_bClosed || m_Chunks.size() < m_Depth; });
    if (m_bClosed) return false;
    m_Chunks.push_back(std::move(chunk));
    m_Changed.notify_all();
    return true;
}

bool CQVChunkQueue::Pop(std::vector<float>& chunk)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Changed.wait(lock, [&] { return m_bClosed || !m_Chunks.empty(); });
    if (m_Chunks.empty()) return false;
    chunk = std::move(m_Chunks.front());
    m_Chunks.pop_front();
    m_Changed.notify_all();
    return true;
}

void CQVChunkQueue::Close()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_bClosed = true;
    m_Changed.notify_all();
}

// ---------------------------------------------------------------------------------------

CQVReadAheadSource::CQVReadAheadSource(IQVSource& source, uint32_t dwChannels, uint32_t dwChunkFrames, size_t depth)
    : m_Source(source), m_dwChannels(dwChannels), m_dwChunk(dwChunkFrames), m_Queue(depth),
      m_Thread(&CQVReadAheadSource::Run, this)
{
}

CQVReadAheadSource::~CQVReadAheadSource() { Stop(); }

void CQVReadAheadSource::Stop()
{
    m_Queue.Close();
    if (m_Thread.joinable()) m_Thread.join();
}

// Chunks of whole frames; a short chunk (or none) marks the end, an error ends the stream
// after what was read before it.
void CQVReadAheadSource::Run()
{
    try {
        for (;;) {
            std::vector<float> chunk(size_t(m_dwChunk) * m_dwChannels);
            const uint32_t n = m_Source.Read(chunk.data(), m_dwChunk);
            chunk.resize(size_t(n) * m_dwChannels);
            const bool bEnd = n < m_dwChunk;
            if (n > 0 && !m_Queue.Push(std::move(chunk))) return;
            if (bEnd) break;
        }
    } catch (...) {
        m_Error = std::current_exception();
    }
    m_Queue.Close(); // the end: the reader takes what is queued, then stops
}

uint32_t CQVReadAheadSource::Read(float* pfFrames, uint32_t dwFrames)
{
    uint32_t done = 0;
    while (done < dwFrames && !m_bEnd) {
        if (m_Pos == m_Current.size()) {
            m_Pos = 0;
            m_Current.clear();
            if (!m_Queue.Pop(m_Current)) {
                m_bEnd = true;
                if (m_Thread.joinable()) m_Thread.join();
                if (m_Error) std::rethrow_exception(m_Error);
                break;
            }
        }
        const size_t take = std::min(size_t(dwFrames - done) * m_dwChannels, m_Current.size() - m_Pos);
        std::memcpy(pfFrames + size_t(done) * m_dwChannels, m_Current.data() + m_Pos, take * sizeof(float));
        m_Pos += take;
        done += uint32_t(take / m_dwChannels);
    }
    return done;
}

// ---------------------------------------------------------------------------------------

CQVWriteBehindSink::CQVWriteBehindSink(IQVSink& sink, uint32_t dwChannels, uint32_t dwChunkFrames, size_t depth)
    : m_Sink(sink), m_dwChannels(dwChannels), m_dwChunk(dwChunkFrames), m_Queue(depth),
      m_Thread(&CQVWriteBehindSink::Run, this)
{
    m_Pending.reserve(size_t(m_dwChunk) * m_dwChannels);
}

CQVWriteBehindSink::~CQVWriteBehindSink()
{
    m_Queue.Close();
    if (m_Thread.joinable()) m_Thread.join();
}

void CQVWriteBehindSink::Run()
{
    std::vector<float> chunk;
    try {
        while (m_Queue.Pop(chunk)) m_Sink.Write(chunk.data(), uint32_t(chunk.size() / m_dwChannels));
    } catch (...) {
        m_Error = std::current_exception();
        m_Queue.Close(); // the caller's next write learns of it
    }
}

void CQVWriteBehindSink::Send()
{
    if (m_Pending.empty()) return;
    std::vector<float> chunk;
    chunk.reserve(size_t(m_dwChunk) * m_dwChannels);
    chunk.swap(m_Pending);
    if (!m_Queue.Push(std::move(chunk))) {
        if (m_Thread.joinable()) m_Thread.join();
        if (m_Error) std::rethrow_exception(m_Error);
    }
}

void CQVWriteBehindSink::Write(const float* pfFrames, uint32_t dwFrames)
{
    const size_t chunkSamples = size_t(m_dwChunk) * m_dwChannels;
    size_t left = size_t(dwFrames) * m_dwChannels;
    while (left > 0) {
        const size_t take = std::min(left, chunkSamples - m_Pending.size());
        m_Pending.insert(m_Pending.end(), pfFrames, pfFrames + take);
        pfFrames += take;
        left -= take;
        if (m_Pending.size() == chunkSamples) Send();
    }
}

void CQVWriteBehindSink::Finish()
{
    if (m_bFinished) return;
    m_bFinished = true;
    Send();
    m_Queue.Close();
    if (m_Thread.joinable()) m_Thread.join();
    if (m_Error) std::rethrow_exception(m_Error);
}
