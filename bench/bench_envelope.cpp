// Times the engine's envelope evaluation at random times on curves of 16, 1,024 and 65,536 points,
// read through the engine's reader as the audio engine reads them. Prints nanoseconds per call.
#include "bench/bench_clock.h"
#include <windows.h>

#include "model/envelope.h"
#include "model/envelope_set.h"

#include <cstdio>
#include <random>
#include <vector>

int main()
{
    constexpr int kCalls = 2000000;
    const int sizes[] = {16, 1024, 65536};
    for (int size : sizes) {
        std::vector<tNKENVELOPE_PT> points(size);
        // Seeding with the size gives the same points and times on every run, so the figures and
        // check sums can be compared.
        std::mt19937 random(size);
        const int32_t curves[] = {0, 1, 2, -2, 4, -4};
        for (int i = 0; i < size; ++i) {
            points[i] = {};
            points[i].nTime = static_cast<int64_t>(i) * 100000;
            // Gives 0 to 1.998, inside the 0.0 to 2.0 passed to Envelope_Create.
            points[i].fValue = static_cast<float>(random() % 1000) / 500.0f;
            points[i].nCurve = curves[random() % 6];
        }
        tENVELOPE* e = nullptr;
        if (NK_FAILED(Envelope_Create(&e, 0.0f, 2.0f, 1.0f, 0, size, points.data()))) {
            std::printf("envelope of %d points could not be made\n", size);
            return 1;
        }
        const int64_t span = static_cast<int64_t>(size) * 100000;
        // Drawn before the clock starts, so the generator's cost is not timed. The count is a
        // power of two, which lets the loop wrap its index with & 4095.
        std::vector<int64_t> times(4096);
        for (auto& t : times)
            t = static_cast<int64_t>(random() % static_cast<uint32_t>(span));
        double sum = 0;
        double start = Now();
        {
            // The inner block ends the reader before Envelope_Free. Its set-up and release fall
            // inside the timed span, spread over 2,000,000 calls.
            CEnvelopeReadScope reader(e);
            for (int i = 0; i < kCalls; ++i)
                sum += reader.ValueAt(times[i & 4095]);
        }
        double seconds = Now() - start;
        // Printing the sum also keeps the evaluations from being optimised away.
        std::printf("Envelope_Evaluate %6d points   %7.1f ns per call  (check %.1f)\n", size,
                    seconds * 1e9 / kCalls, sum);
        Envelope_Free(e);
    }
    return 0;
}
