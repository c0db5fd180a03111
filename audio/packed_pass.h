// The kept pass of the tune, packed without loss: a minute of stereo samples is some
// megabytes as it stands, and music predicts well from its last few samples, so what
// is kept is each sample's difference from that prediction, in as few bits as it needs
// (a fixed polynomial predictor and Rice codes, as lossless audio coders do). What is
// read back is the samples appended, bit for bit, over and over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarvel {

class PackedPass {
public:
    // Samples are packed in packets of this many frames, each read back whole.
    static constexpr std::size_t PacketFrames = 4096;

    // Room is set aside, not taken, for `maxFrames` frames: only what is written of it
    // is resident.
    explicit PackedPass(std::size_t maxFrames);

    // Appends `frames` interleaved stereo frames; the pass is read from the start once
    // Finish has packed the last of them.
    void Append(const std::int16_t* interleaved, std::size_t frames);
    void Finish();

    std::size_t Frames() const { return frames_; }
    // The frames that can be read before Finish: those of the whole packets so far.
    std::size_t PackedFrames() const { return frames_ - pending_.size() / 2; }
    std::size_t PackedBytes() const { return packed_.size(); }

    // The next `frames` interleaved frames, from the first again after the last; before
    // Finish, no further than PackedFrames.
    void Read(std::int16_t* out, std::size_t frames);

private:
    void PackPending();
    void UnpackNext();

    std::vector<std::uint8_t> packed_;
    std::vector<std::int16_t> pending_;
    std::vector<std::int16_t> unpacked_;
    std::size_t frames_ = 0;
    // Where reading is: the byte its next packet begins at, that packet's number, and
    // the frame within the unpacked one.
    std::size_t readByte_ = 0;
    std::size_t readPacket_ = 0;
    std::size_t readFrame_ = 0;
    // The last three samples of left, right and their difference before the next
    // packet, for packing and for unpacking.
    struct History {
        std::int32_t left[3] = {};
        std::int32_t right[3] = {};
        std::int32_t side[3] = {};
        // Moves on past a packet's interleaved samples.
        void Advance(const std::vector<std::int16_t>& interleaved);
    };
    History packHistory_;
    History readHistory_;
};

} // namespace quarvel
