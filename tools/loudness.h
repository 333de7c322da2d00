// Levels of a stream as delivery standards ask for them: sample peak, true peak
// (the peak between the samples, 4x oversampled), RMS and integrated loudness after
// EBU R128 (LUFS), measured by libebur128.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct QVLevels {
    double dPeak = 0.0;       // largest sample magnitude (1.0 is full scale)
    double dTruePeak = 0.0;   // largest magnitude between the samples; NaN when not measured
    double dRms = 0.0;        // over all samples of all channels; NaN when not measured
    double dLufs = 0.0;       // integrated loudness; -inf for silence, NaN when not measured
};

// What a meter measures: everything; the peak and RMS; or the peak alone (what a render
// that reports no levels needs for its warnings), each a fraction of the cost of the one
// before. What is not measured reads NaN.
enum class QVMeasure { kAll, kPeakRms, kPeak };

class CQVLoudnessMeter {
public:
    CQVLoudnessMeter(uint32_t dwRate, uint32_t dwChannels, QVMeasure what = QVMeasure::kAll);
    ~CQVLoudnessMeter();
    CQVLoudnessMeter(const CQVLoudnessMeter&) = delete;
    CQVLoudnessMeter& operator=(const CQVLoudnessMeter&) = delete;

    // Interleaved frames, every sample finite.
    void Add(const float* pfFrames, uint32_t dwFrames);
    QVLevels Levels() const;

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// 20 log10 of a level, with a floor of -150 dB for silence.
double QVDecibels(double dLevel);

// "-20.0", "+4.5" (sign when asked), "-inf" or "n/a": a level in dB for messages.
std::string QVDecibelText(double dDecibels, bool bSign = false);
