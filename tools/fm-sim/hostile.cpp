// The hostile regions and their churn.
#include "hostile.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "layout.h"
#include "sim_system.h"

namespace hostile {
namespace {

constexpr std::size_t REGION = std::size_t{1} << 20;
constexpr int REGIONS = 12;

void fill(std::uint64_t base, const std::vector<std::uint64_t>& bases, layout::Rng& rng) {
    auto* w = reinterpret_cast<std::uint64_t*>(base);
    const std::size_t words = REGION / 8;
    auto any_ptr = [&] { return bases[rng() % bases.size()] + (rng() % REGION & ~std::uint64_t{3}); };
    for (std::size_t k = 0; k + 64 < words;) {
        const std::uint64_t r = rng();
        switch (r % 6) {
            case 0:  // random bytes
                for (int i = 0; i < 32; ++i) {
                    w[k + i] = rng();
                }
                k += 32;
                break;
            case 1:  // random pointers into the hostile memory
                for (int i = 0; i < 32; ++i) {
                    w[k + i] = any_ptr();
                }
                k += 32;
                break;
            case 2:  // a pointer cycle: each word points at the next, the last at the first
                for (int i = 0; i < 16; ++i) {
                    w[k + i] = base + 8 * (k + (i + 1) % 16);
                }
                k += 16;
                break;
            case 3: {  // a game string whose length lies
                const std::uint32_t len = rng() % 3 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(1 + rng() % 200);
                std::memcpy(&w[k], &len, 4);
                k += 8;
                break;
            }
            case 4: {  // a fake person record: doubled uid, fields pointing anywhere
                auto* b = reinterpret_cast<std::uint8_t*>(&w[k + 16]);
                const std::uint32_t uid = static_cast<std::uint32_t>(1000000 + rng() % 1000);
                const std::uint16_t year = static_cast<std::uint16_t>(1940 + rng() % 160);
                std::memcpy(b, &uid, 4);
                std::memcpy(b + 4, &uid, 4);
                for (const int off : {0x44, 0x4C, 0x5C, 0x74}) {
                    const std::uint64_t p = any_ptr();
                    std::memcpy(b + off, &p, 8);
                }
                std::memcpy(b + 0x7E, &year, 2);
                k += 48;
                break;
            }
            default:  // a fake squad list of pointers into the hostile memory
                for (int i = 0; i < 40; ++i) {
                    w[k + i] = any_ptr();
                }
                k += 40;
        }
    }
}

}  // namespace

void start(std::uint64_t seed, const std::atomic<bool>& stop) {
    layout::Rng rng{seed * 0x9E3779B97F4A7C15ull + 7};
    std::vector<std::uint64_t> bases;
    for (int i = 0; i < REGIONS; ++i) {
        bases.push_back(layout::map_area(REGION).base);
    }
    for (const std::uint64_t b : bases) {
        fill(b, bases, rng);
    }
    std::thread([bases, rng, &stop]() mutable {
        while (!stop.load()) {
            const std::uint64_t b = bases[rng() % bases.size()];
            sim_system::release(b, REGION);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500));
            if (sim_system::restore(b, REGION)) {
                fill(b, bases, rng);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500));
        }
    }).detach();
}

}  // namespace hostile
