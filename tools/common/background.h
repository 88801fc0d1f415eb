// Work done on a thread of its own while the caller goes on, its result
// taken when it is wanted:
//
//   Background<std::vector<uint8_t>> bytes([&model] { return serializeModel(model); });
//   ... write the textures ...
//   folder.add(kModelFileName, bytes.get());   // waits for it
//
// The thread starts with the ending signals held back (signal_cleanup.h), so
// that their clean-up runs on the program's own thread, never on this one
// while a commit holds them there. Where no thread is to be had (the
// browser page has none), the work is done at once on the caller's thread.
// The owner waits for the thread whenever it lets go of it: no thread
// outlives its owner.
#pragma once

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "tools/common/signal_cleanup.h"

template <class Result>
class Background {
public:
    Background() = default;
    // `work` is copied to the thread, and run here when none starts.
    template <class Work>
    explicit Background(const Work& work) : state_(std::make_unique<State>()) {
        State* state = state_.get();
        try {
            const EndingSignalsHeld held;
            state->thread = std::thread([state, work] { state->result = work(); });
        } catch (const std::system_error&) {
            state->result = work();
        }
    }
    ~Background() { wait(); }
    Background(Background&&) noexcept = default;
    Background& operator=(Background&& other) noexcept {
        wait();
        state_ = std::move(other.state_);
        return *this;
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Whether there is work whose result is not taken yet.
    bool valid() const { return state_ != nullptr; }
    // Waits for the work to end; the result stays to be taken.
    void wait() {
        if (state_ && state_->thread.joinable()) state_->thread.join();
    }
    // Waits for the work and takes its result; valid() is false after it.
    Result get() {
        wait();
        Result result = std::move(state_->result);
        state_.reset();
        return result;
    }

private:
    // Where the thread puts the result: in place however the owner moves.
    struct State {
        Result result{};
        std::thread thread;
    };
    std::unique_ptr<State> state_;
};
