/*
 * Overlaps decoding and encoding with processing. CQVChunkQueue carries filled chunks of
 * interleaved floats one way and returns used buffers through Recycle and Spare.
 * CQVReadAheadSource fills a queue from its source on a thread, and CQVWriteBehindSink drains a
 * queue into its sink on another. An exception on a worker thread is kept as an exception_ptr, the
 * queue is closed, and the caller's thread rethrows it after joining. A depth of 0 makes either
 * side call its source or sink directly, with no thread; the sink needs Finish to send its last
 * partial chunk.
 */
#include "pipeline.h"

#include <algorithm>
#include <cstring>

bool CQVChunkQueue::Push(std::vector<float>&& chunk)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Waits only while the queue is full and still open. m_iWaiting lets the notify be skipped
    // when nobody sleeps. One condition variable serves both sides, so notify_all wakes whichever
    // side is waiting.
    if (!m_bClosed && m_Chunks.size() >= m_Depth) {
        ++m_iWaiting;
        m_Changed.wait(lock, [&] { return m_bClosed || m_Chunks.size() < m_Depth; });
        --m_iWaiting;
    }
    // A close before or during the wait drops the chunk and tells the producer to stop.
    if (m_bClosed) return false;
    m_Chunks.push_back(std::move(chunk));
    if (m_iWaiting) m_Changed.notify_all();
    return true;
}

bool CQVChunkQueue::Pop(std::vector<float>& chunk)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_bClosed && m_Chunks.empty()) {
        ++m_iWaiting;
        m_Changed.wait(lock, [&] { return m_bClosed || !m_Chunks.empty(); });
        --m_iWaiting;
    }
    // After a close, chunks still queued are handed out first; Pop reports the end only once they
    // are gone.
    if (m_Chunks.empty()) return false;
    chunk = std::move(m_Chunks.front());
    m_Chunks.pop_front();
    if (m_iWaiting) m_Changed.notify_all();
    return true;
}

void CQVChunkQueue::Close()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_bClosed = true;
    m_Changed.notify_all();
}

std::vector<float> CQVChunkQueue::Spare()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<float> chunk;
    if (!m_Spare.empty()) {
        chunk = std::move(m_Spare.back());
        m_Spare.pop_back();
    }
    return chunk;
}

void CQVChunkQueue::Recycle(std::vector<float>&& chunk)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    // No more than the queue holds can be out at once, so this stays bounded.
    if (m_Spare.size() <= m_Depth) m_Spare.push_back(std::move(chunk));
}

// ---------------------------------------------------------------------------------------

CQVReadAheadSource::CQVReadAheadSource(IQVSource& source, uint32_t dwChannels, uint32_t dwChunkFrames, size_t depth)
    : m_Source(source), m_dwChannels(dwChannels), m_dwChunk(dwChunkFrames), m_Queue(depth), m_bDirect(depth == 0)
{
    // With depth 0, m_bDirect is set and no thread starts; Read then calls the source itself.
    if (!m_bDirect) m_Thread = std::thread(&CQVReadAheadSource::Run, this);
}

CQVReadAheadSource::~CQVReadAheadSource() { Stop(); }

void CQVReadAheadSource::Stop()
{
    // Closing first makes a Push that is blocked on a full queue return false, so Run returns and
    // the join cannot hang.
    m_Queue.Close();
    if (m_Thread.joinable()) m_Thread.join();
}

// Chunks of whole frames; a short chunk (or none) marks the end, an error ends the stream
// after what was read before it.
void CQVReadAheadSource::Run()
{
    try {
        for (;;) {
            std::vector<float> chunk = m_Queue.Spare();
            // A recycled buffer keeps its capacity, so this resize allocates only for the first
            // few chunks; the second resize trims the buffer to what was read.
            chunk.resize(size_t(m_dwChunk) * m_dwChannels);
            const uint32_t n = m_Source.Read(chunk.data(), m_dwChunk);
            chunk.resize(size_t(n) * m_dwChannels);
            // Example: with a chunk of 65536 frames, a read of 1000 frames queues those 1000 and
            // stops the loop; a read of 0 queues nothing.
            const bool bEnd = n < m_dwChunk;
            // A refused push means Stop closed the queue early, so the thread returns without
            // recording an error.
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
    // Direct mode remembers a short read so that the source is not called again after its end.
    if (m_bDirect) {
        if (m_bEnd) return 0;
        const uint32_t n = m_Source.Read(pfFrames, dwFrames);
        m_bEnd = n < dwFrames;
        return n;
    }
    uint32_t done = 0;
    while (done < dwFrames && !m_bEnd) {
        if (m_Pos == m_Current.size()) {
            m_Pos = 0;
            // The used-up buffer goes back for reuse; on the first call m_Current has no capacity,
            // so nothing is recycled. clear leaves the moved-from vector in a known empty state.
            if (m_Current.capacity()) m_Queue.Recycle(std::move(m_Current));
            m_Current.clear();
            if (!m_Queue.Pop(m_Current)) {
                m_bEnd = true;
                // The join comes before m_Error is read, because the thread writes it. The error
                // surfaces only after every chunk read before it has been delivered.
                if (m_Thread.joinable()) m_Thread.join();
                if (m_Error) std::rethrow_exception(m_Error);
                break;
            }
        }
        // take counts samples. Chunks and requests both hold whole frames, so take stays a
        // multiple of the channel count. Example: 2 channels, 100 frames wanted and 60 samples
        // left give a take of 60, and done grows by 30.
        const size_t take = std::min(size_t(dwFrames - done) * m_dwChannels, m_Current.size() - m_Pos);
        std::memcpy(pfFrames + size_t(done) * m_dwChannels, m_Current.data() + m_Pos, take * sizeof(float));
        m_Pos += take;
        done += uint32_t(take / m_dwChannels);
    }
    return done;
}

// ---------------------------------------------------------------------------------------

CQVWriteBehindSink::CQVWriteBehindSink(IQVSink& sink, uint32_t dwChannels, uint32_t dwChunkFrames, size_t depth)
    : m_Sink(sink), m_dwChannels(dwChannels), m_dwChunk(dwChunkFrames), m_Queue(depth), m_bDirect(depth == 0)
{
    // Reserving a whole chunk keeps the inserts in Write from reallocating.
    m_Pending.reserve(size_t(m_dwChunk) * m_dwChannels);
    if (!m_bDirect) m_Thread = std::thread(&CQVWriteBehindSink::Run, this);
}

CQVWriteBehindSink::~CQVWriteBehindSink()
{
    // Closing ends the Pop loop in Run once the queued chunks are written, so the join returns. An
    // error recorded there is not passed on from here.
    m_Queue.Close();
    if (m_Thread.joinable()) m_Thread.join();
}

void CQVWriteBehindSink::Run()
{
    std::vector<float> chunk;
    try {
        while (m_Queue.Pop(chunk)) {
            // Every chunk holds whole frames, so this division is exact.
            m_Sink.Write(chunk.data(), uint32_t(chunk.size() / m_dwChannels));
            chunk.clear();
            // Once cleared, the buffer keeps its capacity and goes back through Spare to Send.
            m_Queue.Recycle(std::move(chunk));
        }
    } catch (...) {
        m_Error = std::current_exception();
        m_Queue.Close(); // the caller's next write learns of it
    }
}

void CQVWriteBehindSink::Send()
{
    if (m_Pending.empty()) return;
    if (m_bDirect) {
        m_Sink.Write(m_Pending.data(), uint32_t(m_Pending.size() / m_dwChannels));
        m_Pending.clear();
        return;
    }
    std::vector<float> chunk = m_Queue.Spare();
    chunk.reserve(size_t(m_dwChunk) * m_dwChannels);
    // The swap makes the recycled buffer, with its capacity, the new m_Pending, and the filled
    // buffer goes onto the queue.
    chunk.swap(m_Pending);
    // A refused push means the writer thread closed the queue after an error. The chunk is
    // dropped, and the join brings that error to the caller here.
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
        // m_Pending is filled up to one chunk and sent when full, so the sink sees chunk-sized
        // writes whatever the caller's block size. With 65536-frame stereo chunks and calls of 512
        // frames, every 128th call sends.
        const size_t take = std::min(left, chunkSamples - m_Pending.size());
        m_Pending.insert(m_Pending.end(), pfFrames, pfFrames + take);
        pfFrames += take;
        left -= take;
        if (m_Pending.size() == chunkSamples) Send();
    }
}

void CQVWriteBehindSink::Finish()
{
    // Runs once; a second call returns without rethrowing.
    if (m_bFinished) return;
    m_bFinished = true;
    // Sends the last partial chunk, then closes so the writer ends after draining; the join makes
    // m_Error safe to read.
    Send();
    m_Queue.Close();
    if (m_Thread.joinable()) m_Thread.join();
    if (m_Error) std::rethrow_exception(m_Error);
}
