// A packet, beginning at a byte: one bit that says it is kept as it stands (then every
// sample in 16 bits, interleaved), otherwise one bit that says whether its second
// channel is the right one or the difference left - right, then each channel: its
// predictor's order in 2 bits and, for each run of PartitionSamples, a Rice parameter
// in 5 bits (or AllZero) and the run's residuals in that code. Predictions run on from
// the packet before; the first packet follows silence, so the pass is read from its
// start again.
#include "audio/packed_pass.h"

#include <algorithm>
#include <cstdlib>

namespace quarvel {
namespace {

constexpr std::size_t PartitionSamples = 256;
// Residuals of the third-order predictor on 17-bit differences need 21 bits, so the
// largest parameter leaves at most a few bits to the unary part.
constexpr int MaxRiceParameter = 20;
// In place of a parameter: every residual of the run is zero, and none is written.
constexpr int AllZero = 31;
constexpr int OrderBits = 2;
constexpr int RiceParameterBits = 5;
constexpr int Orders = 4;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // The low `bits` (at most 32) of `value`, highest first.
    void Put(std::uint32_t value, int bits) {
        bits_ = bits_ << bits | (value & ((std::uint64_t(1) << bits) - 1));
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(std::uint8_t(bits_ >> count_));
        }
    }
    // `q` zeros, then a one.
    void PutUnary(std::uint32_t q) {
        for (; q >= 32; q -= 32) {
            Put(0, 32);
        }
        Put(1, int(q) + 1);
    }
    // Pads the last byte with zeros.
    void Flush() {
        if (count_ > 0) {
            out_.push_back(std::uint8_t(bits_ << (8 - count_)));
            count_ = 0;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

class BitReader {
public:
    BitReader(const std::vector<std::uint8_t>& in, std::size_t at) : in_(in), at_(at) {}

    std::uint32_t Get(int bits) {
        while (count_ < bits) {
            TakeByte();
        }
        count_ -= bits;
        return std::uint32_t(bits_ >> count_ & ((std::uint64_t(1) << bits) - 1));
    }
    // Counts the zeros before the next one.
    std::uint32_t GetUnary() {
        std::uint32_t q = 0;
        for (;;) {
            if (count_ == 0) {
                TakeByte();
            }
            const std::uint64_t unread = bits_ & ((std::uint64_t(1) << count_) - 1);
            if (unread == 0) {
                q += std::uint32_t(count_);
                count_ = 0;
                continue;
            }
            const int one = 63 - __builtin_clzll(unread);
            q += std::uint32_t(count_ - 1 - one);
            count_ = one;
            return q;
        }
    }
    // The byte after the last one read from: where the next packet begins.
    std::size_t End() const { return at_; }

private:
    void TakeByte() {
        // Past the end reads ones, so that no unary code runs on without end.
        bits_ = bits_ << 8 | (at_ < in_.size() ? in_[at_] : 0xffu);
        ++at_;
        count_ += 8;
    }

    const std::vector<std::uint8_t>& in_;
    std::size_t at_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

std::uint32_t ZigZag(std::int32_t value) {
    return (std::uint32_t(value) << 1) ^ std::uint32_t(value >> 31);
}

std::int32_t UnZigZag(std::uint32_t value) {
    return std::int32_t(value >> 1) ^ -std::int32_t(value & 1);
}

// What the predictor of `order` expects after x[-1], x[-2], x[-3] (`last`, most
// recent first): the polynomial through the last `order` samples, carried on.
std::int32_t Predict(int order, const std::int32_t* last) {
    switch (order) {
    case 1:
        return last[0];
    case 2:
        return 2 * last[0] - last[1];
    case 3:
        return 3 * last[0] - 3 * last[1] + last[2];
    default:
        return 0;
    }
}

void Push(std::int32_t* last, std::int32_t value) {
    last[2] = last[1];
    last[1] = last[0];
    last[0] = value;
}

// The order whose residuals on one channel are smallest in sum, and those residuals.
struct Residuals {
    std::vector<std::int32_t> values;
    int order = 0;
    std::uint64_t sum = 0;

    void Find(const std::vector<std::int32_t>& samples, const std::int32_t* history) {
        std::uint64_t sums[Orders] = {};
        std::int32_t last[3] = {history[0], history[1], history[2]};
        for (const std::int32_t sample : samples) {
            for (int o = 0; o < Orders; ++o) {
                sums[o] += std::uint32_t(std::abs(sample - Predict(o, last)));
            }
            Push(last, sample);
        }
        order = int(std::min_element(sums, sums + Orders) - sums);
        sum = sums[order];
        std::copy_n(history, 3, last);
        values.resize(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            values[i] = samples[i] - Predict(order, last);
            Push(last, samples[i]);
        }
    }
};

// The parameter that codes the run in the fewest bits. The cost falls and then rises
// with the parameter, and the best lies near the log of the run's mean: the parameters
// around that are tried.
int RiceParameter(const std::int32_t* residuals, std::size_t count) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += ZigZag(residuals[i]);
    }
    if (sum == 0) {
        return AllZero;
    }
    const std::uint64_t mean = sum / count;
    const int near = mean == 0 ? 0 : 63 - __builtin_clzll(mean);
    int best = 0;
    std::uint64_t bestCost = ~std::uint64_t(0);
    for (int k = std::max(0, near - 1); k <= std::min(MaxRiceParameter, near + 1); ++k) {
        std::uint64_t cost = std::uint64_t(count) * std::uint64_t(1 + k);
        for (std::size_t i = 0; i < count; ++i) {
            cost += ZigZag(residuals[i]) >> k;
        }
        if (cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    return best;
}

void PackChannel(BitWriter& out, const std::vector<std::int32_t>& residuals, int order) {
    out.Put(std::uint32_t(order), OrderBits);
    for (std::size_t at = 0; at < residuals.size(); at += PartitionSamples) {
        const std::size_t count = std::min(PartitionSamples, residuals.size() - at);
        const int k = RiceParameter(residuals.data() + at, count);
        out.Put(std::uint32_t(k), RiceParameterBits);
        for (std::size_t i = at; i < at + count && k != AllZero; ++i) {
            const std::uint32_t value = ZigZag(residuals[i]);
            const std::uint32_t q = value >> k;
            if (q + 1 + std::uint32_t(k) <= 32) {
                // Mostly: the zeros, the one and the low bits in one go.
                out.Put(std::uint32_t(1) << k | (value & ((std::uint32_t(1) << k) - 1)),
                        int(q) + 1 + k);
            } else {
                out.PutUnary(q);
                out.Put(value, k);
            }
        }
    }
}

void UnpackChannel(BitReader& in, std::vector<std::int32_t>& samples, const std::int32_t* history) {
    std::int32_t last[3] = {history[0], history[1], history[2]};
    const int order = int(in.Get(OrderBits));
    for (std::size_t at = 0; at < samples.size(); at += PartitionSamples) {
        const std::size_t count = std::min(PartitionSamples, samples.size() - at);
        const int k = int(in.Get(RiceParameterBits));
        for (std::size_t i = at; i < at + count; ++i) {
            const std::uint32_t value =
                k == AllZero ? 0u : in.GetUnary() << k | (k > 0 ? in.Get(k) : 0u);
            samples[i] = UnZigZag(value) + Predict(order, last);
            Push(last, samples[i]);
        }
    }
}

} // namespace

void PackedPass::History::Advance(const std::vector<std::int16_t>& interleaved) {
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        Push(left, interleaved[i]);
        Push(right, interleaved[i + 1]);
        Push(side, interleaved[i] - interleaved[i + 1]);
    }
}

PackedPass::PackedPass(std::size_t maxFrames) {
    // At worst every packet as it stands, behind its one byte of flags.
    packed_.reserve(maxFrames * 2 * sizeof(std::int16_t) + maxFrames / PacketFrames + 1);
    pending_.reserve(2 * PacketFrames);
}

void PackedPass::Append(const std::int16_t* interleaved, std::size_t frames) {
    frames_ += frames;
    for (std::size_t at = 0; at < frames;) {
        const std::size_t run = std::min(frames - at, PacketFrames - pending_.size() / 2);
        pending_.insert(pending_.end(), interleaved + 2 * at, interleaved + 2 * (at + run));
        at += run;
        if (pending_.size() == 2 * PacketFrames) {
            PackPending();
        }
    }
}

void PackedPass::Finish() {
    if (!pending_.empty()) {
        PackPending();
    }
}

void PackedPass::PackPending() {
    const std::size_t n = pending_.size() / 2;
    std::vector<std::int32_t> left(n), right(n), side(n);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = pending_[2 * i];
        right[i] = pending_[2 * i + 1];
        side[i] = left[i] - right[i];
    }
    Residuals l, r, s;
    l.Find(left, packHistory_.left);
    r.Find(right, packHistory_.right);
    s.Find(side, packHistory_.side);
    const bool useSide = s.sum < r.sum;
    const Residuals& second = useSide ? s : r;

    const std::size_t start = packed_.size();
    const std::size_t raw = 1 + n * 2 * sizeof(std::int16_t);
    {
        BitWriter out(packed_);
        out.Put(0, 1);
        out.Put(useSide ? 1 : 0, 1);
        PackChannel(out, l.values, l.order);
        PackChannel(out, second.values, second.order);
        out.Flush();
    }
    if (packed_.size() - start > raw) {
        // Noise does not predict: such a packet is kept as it stands.
        packed_.resize(start);
        BitWriter out(packed_);
        out.Put(1, 1);
        for (const std::int16_t sample : pending_) {
            out.Put(std::uint16_t(sample), 16);
        }
        out.Flush();
    }
    packHistory_.Advance(pending_);
    pending_.clear();
}

void PackedPass::UnpackNext() {
    if (readPacket_ * PacketFrames >= frames_) {
        readByte_ = 0;
        readPacket_ = 0;
        readHistory_ = {};
    }
    const std::size_t n = std::min(PacketFrames, frames_ - readPacket_ * PacketFrames);
    unpacked_.resize(2 * n);
    BitReader in(packed_, readByte_);
    if (in.Get(1) == 1) {
        for (std::int16_t& sample : unpacked_) {
            sample = std::int16_t(in.Get(16));
        }
    } else {
        const bool useSide = in.Get(1) == 1;
        std::vector<std::int32_t> left(n), second(n);
        UnpackChannel(in, left, readHistory_.left);
        UnpackChannel(in, second, useSide ? readHistory_.side : readHistory_.right);
        for (std::size_t i = 0; i < n; ++i) {
            unpacked_[2 * i] = std::int16_t(left[i]);
            unpacked_[2 * i + 1] = std::int16_t(useSide ? left[i] - second[i] : second[i]);
        }
    }
    readHistory_.Advance(unpacked_);
    readByte_ = in.End();
    ++readPacket_;
    readFrame_ = 0;
}

void PackedPass::Read(std::int16_t* out, std::size_t frames) {
    if (frames_ == 0) {
        std::fill(out, out + 2 * frames, std::int16_t(0));
        return;
    }
    for (std::size_t at = 0; at < frames;) {
        if (readFrame_ == unpacked_.size() / 2) {
            UnpackNext();
        }
        const std::size_t run = std::min(frames - at, unpacked_.size() / 2 - readFrame_);
        std::copy_n(unpacked_.begin() + std::ptrdiff_t(2 * readFrame_), 2 * run, out + 2 * at);
        readFrame_ += run;
        at += run;
    }
}

} // namespace quarvel
