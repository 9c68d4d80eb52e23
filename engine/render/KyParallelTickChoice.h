#pragma once

#include <cstdint>

// Chooses, tick by tick, whether a world layer's children take the first step
// of their split tick in slices on the job threads or in order on the game
// thread, from what each way has cost a child lately. Slices pay only when
// the children's ticks outweigh what the slices cost beyond them: waking the
// workers, making every node's world transform in its tick, and the nodes'
// lines moving to the workers' cores and back for the game thread's step.
// Which way wins depends on the machine, its load and the level, so the
// layer measures both: each way for its first kTrialTicks ticks, then the
// cheaper one, with the other tried again for kRetryTicks ticks in a row
// (two, so that a try takes one tick in which the clips advance and one in
// which they hold) kRetryEvery ticks later. Each try that leaves the choice
// as it was doubles the wait for the next, up to kLongestRetryEvery, since a
// try of the dearer way costs what it costs (on a loaded host, a worker
// that loses its processor while it holds a slice holds up the game thread
// for as long); a try that turns the choice brings the wait back to
// kRetryEvery. Either way the children tick to the same result; only the
// time differs.
class KyParallelTickChoice
{
public:
    static constexpr int32_t kTrialTicks = 4;
    static constexpr uint32_t kRetryEvery = 32;
    static constexpr uint32_t kLongestRetryEvery = 512;
    static constexpr uint32_t kRetryTicks = 2;

    // True: this tick's first step runs in slices.
    bool ChooseSlices()
    {
        if (m_samples[kSliced] < kTrialTicks)
            return true;
        if (m_samples[kInOrder] < kTrialTicks)
            return false;
        if (m_retryLeft > 0)
        {
            --m_retryLeft;
            return !m_choice;
        }
        const bool slicesCheaper = m_perChild[kSliced] < m_perChild[kInOrder];
        if (m_chosen && slicesCheaper != m_choice)
        {
            m_retryEvery = kRetryEvery;
            m_sinceRetry = 0;
        }
        m_chosen = true;
        m_choice = slicesCheaper;
        if (++m_sinceRetry < m_retryEvery)
            return m_choice;
        m_sinceRetry = 0;
        m_retryLeft = kRetryTicks - 1;
        m_trySamples = 0;
        m_retryEvery = m_retryEvery * 2 < kLongestRetryEvery ? m_retryEvery * 2 : kLongestRetryEvery;
        return !m_choice;
    }

    // A tick's time, both steps, taken the given way over the given children.
    void Record(bool sliced, double seconds, int32_t children)
    {
        if (children <= 0 || !(seconds >= 0.0))
            return;
        const int way = sliced ? kSliced : kInOrder;
        const double perChild = seconds / double(children);
        // The first measure is taken whole; later ones of the way chosen
        // move the mean an eighth of the way, counting at most twice the
        // mean, so that a tick the host stalled moves it an eighth at most
        // and a few such ticks do not turn the choice, while a level that
        // grows dearer moves it within a few dozen ticks.
        if (m_samples[way] == 0 || !(m_perChild[way] > 0.0))
            m_perChild[way] = perChild;
        else if (m_chosen && sliced != m_choice && m_trySamples < kRetryTicks)
        {
            // A try of the way not chosen: what it cost long ago says little,
            // so the try's ticks make its mean. A stall makes the try dearer,
            // which leaves the choice as it was.
            ++m_trySamples;
            m_perChild[way] += (perChild - m_perChild[way]) / double(m_trySamples);
        }
        else
        {
            const double counted = perChild < 2.0 * m_perChild[way] ? perChild : 2.0 * m_perChild[way];
            m_perChild[way] += (counted - m_perChild[way]) * 0.125;
        }
        if (m_samples[way] < kTrialTicks)
            ++m_samples[way];
    }

    // The mean seconds a child of either way; 0 before its first measure.
    double SecondsPerChild(bool sliced) const { return m_perChild[sliced ? kSliced : kInOrder]; }

    // Forgets what was measured (the job threads changed).
    void Reset() { *this = KyParallelTickChoice(); }

private:
    enum Way
    {
        kInOrder,
        kSliced,
    };
    double m_perChild[2] = {0.0, 0.0};
    int32_t m_samples[2] = {0, 0};
    bool m_chosen = false;  // m_choice holds the way last chosen
    bool m_choice = false;  // true: slices
    uint32_t m_retryEvery = kRetryEvery;
    uint32_t m_sinceRetry = 0;
    uint32_t m_retryLeft = 0;  // ticks of the try under way still to come
    uint32_t m_trySamples = kRetryTicks;  // the measures the try under way took
};
