#include "device/dxgi/dxgi_worker_loop.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "device/dxgi/rotated_copy.hpp"
#include "platform/d3d/device.hpp"
#include "platform/d3d/textures.hpp"
#include "platform/lost_device.hpp"

namespace tavrinel::device::dxgi {

using platform::ComPtr;

namespace {

StreamInfo worker_description(std::uint32_t width, std::uint32_t height) {
    StreamInfo info;
    info.kind = StreamKind::Video;
    info.codec = Codec::RawVideo;
    info.stream_id = 0;
    info.time_base = {1, 60};
    info.width = width;
    info.height = height;
    return info;
}

// The output is lost for good because of `error` (a refused duplication, a failed acquire): the
// loss keeps that call's native code and step.
CaptureError lost_because_of(const CaptureError& error) {
    const CaptureError lost = CaptureError::device_lost();
    if (const auto code = error.native_code()) return lost.with_cause(*code, error.step());
    return error.step().empty() ? lost : lost.at(error.step());
}

// A texture of the desktop's size that frames are copied into and published from.
Result<SlotRef, CaptureError> make_slot(ID3D11Device& device, std::uint32_t width, std::uint32_t height) {
    auto texture = platform::d3d::create_texture(device, platform::d3d::bgra_texture_desc(width, height));
    if (!texture.ok()) return Err(platform::to_family_error<CaptureError>(texture.error(), device));
    return std::make_shared<SharedFrameSlot>(std::move(texture).value());
}

class WorkerLoop {
public:
    WorkerLoop(WorkerParts& parts, const std::atomic<bool>& stop, OpenedDuplication opened,
               std::shared_ptr<SharedFrames> frames)
        : parts_(parts),
          stop_(stop),
          device_(*parts.device.get()),
          width_(shown_size(opened.width, opened.height, opened.rotation).width),
          height_(shown_size(opened.width, opened.height, opened.rotation).height),
          frames_(std::move(frames)) {
        adopt(std::move(opened));
    }

    void run() {
        while (!stopped()) {
            take_commands();
            if (!cycle()) {
                frames_->mark_lost(cause_);
                return;
            }
        }
    }

private:
    bool stopped() const { return stop_.load(); }

    // Ends the capture: `cause` is what the captures of this output are answered from now on.
    bool lose(CaptureError cause) {
        cause_ = std::move(cause);
        return false;
    }

    void take_commands() {
        while (std::optional<WorkerCommand> command = parts_.commands->try_receive()) {
            if (auto* subscribe = std::get_if<SubscribeCommand>(&*command)) {
                {
                    std::lock_guard lock(parts_.subscribers->mutex);
                    parts_.subscribers->entries.push_back(SharedSubscriber{next_id_, 0, nullptr});
                }
                subscribe->reply.set_value(next_id_);
                ++next_id_;
            } else {
                const std::uint64_t id = std::get<UnsubscribeCommand>(*command).id;
                std::vector<SlotRef> released;  // dropped outside the lock
                std::lock_guard lock(parts_.subscribers->mutex);
                auto& entries = parts_.subscribers->entries;
                for (auto it = entries.begin(); it != entries.end();) {
                    if (it->id == id) {
                        released.push_back(std::move(it->held));
                        it = entries.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
    }

    // One acquire and what follows it, or one step of waiting to duplicate the output again;
    // false once the output is lost for good.
    bool cycle() {
        if (!duplication_) return reduplicate();
        DXGI_OUTDUPL_FRAME_INFO info{};
        ComPtr<IDXGIResource> resource;
        const HRESULT hr = duplication_->AcquireNextFrame(kAcquireTimeoutMs, &info, resource.put());
        if (hr == DXGI_ERROR_ACCESS_LOST) {
            // Mode changes and desktop switches end a duplication routinely: duplicate anew at once.
            duplication_.reset();
            next_attempt_ = clock().now();
            return true;
        }
        if (platform::is_device_lost(hr)) {
            return lose(CaptureError::device_lost().with_cause(platform::removal_reason(device_, hr),
                                                               "IDXGIOutputDuplication::AcquireNextFrame"));
        }
        if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
            failing_since_.reset();
            return true;
        }
        if (FAILED(hr)) {
            if (!failure_bearable()) {
                return lose(CaptureError::device_lost().with_cause(hr, "IDXGIOutputDuplication::AcquireNextFrame"));
            }
            clock().sleep_for(kRetryPause);
            return true;
        }
        failing_since_.reset();
        // A zero present time: only the pointer moved, and the image is not a new frame.
        if (resource && info.LastPresentTime.QuadPart != 0) copy_and_publish(*resource.get());
        // An acquired frame is given back before the next acquire, whatever became of it.
        duplication_->ReleaseFrame();
        return true;
    }

    platform::Clock& clock() { return *parts_.environment.clock; }

    // A failure began or goes on now: whether it has not yet lasted the limit.
    bool failure_bearable() {
        const std::chrono::nanoseconds now = clock().now();
        if (!failing_since_) failing_since_ = now;
        return now - *failing_since_ < kPersistentFailureLimit;
    }

    // Without a duplication: duplicate the output when the next attempt is due, else wait one
    // step. The new duplication must have the size the published frames have.
    bool reduplicate() {
        const std::chrono::nanoseconds now = clock().now();
        if (now < next_attempt_) {
            clock().sleep_for(std::min<std::chrono::nanoseconds>(kRetryPause, next_attempt_ - now));
            return true;
        }
        auto opened = parts_.environment.opener(device_, parts_.output_index);
        if (opened.ok()) {
            const OpenedDuplication& o = opened.value();
            const ShownSize shown = shown_size(o.width, o.height, o.rotation);
            if (shown.width != width_ || shown.height != height_) {
                return lose(CaptureError::device_lost().at("IDXGIOutputDuplication::GetDesc"));
            }
            adopt(std::move(opened).value());
            failing_since_.reset();
            return true;
        }
        next_attempt_ = now + kReduplicateInterval;
        switch (duplication_refusal(opened.error())) {
            case Refusal::Lost: return lose(lost_because_of(opened.error()));
            case Refusal::NotNow: failing_since_.reset(); return true;
            case Refusal::Other: return failure_bearable() || lose(lost_because_of(opened.error()));
        }
        return lose(lost_because_of(opened.error()));
    }

    // The duplication from now on, and how its images are turned before they are published.
    void adopt(OpenedDuplication opened) {
        duplication_ = std::move(opened.duplication);
        rotated_.reset();
        if (turns_image(opened.rotation)) rotated_.emplace(opened.width, opened.height, opened.rotation);
    }

    enum class Refusal { Lost, NotNow, Other };

    // Why the output could not be duplicated again: its device or the output itself is gone; the
    // desktop is not available now (DuplicateOutput's documented answers on the secure desktop,
    // during a mode change or full-screen exclusive use, in a disconnected session); or else.
    static Refusal duplication_refusal(const CaptureError& error) {
        const std::optional<std::int32_t> code = error.native_code();
        if (code && platform::is_device_lost(*code)) return Refusal::Lost;
        if (error.kind() == CaptureError::Kind::InvalidInput) return Refusal::Lost;  // no output at the index
        if (code && (*code == E_ACCESSDENIED || *code == DXGI_ERROR_UNSUPPORTED ||
                     *code == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE || *code == DXGI_ERROR_SESSION_DISCONNECTED)) {
            return Refusal::NotNow;
        }
        return Refusal::Other;
    }

    void copy_and_publish(IDXGIResource& resource) {
        ComPtr<ID3D11Texture2D> desktop;
        ComPtr<ID3D11DeviceContext> context;
        if (FAILED(resource.QueryInterface(IID_ID3D11Texture2D, desktop.put_void())) || !desktop) return;
        device_.GetImmediateContext(context.put());
        if (!context) return;

        const std::vector<const SharedFrameSlot*> busy = slots_in_use();
        const auto in_use = [&](const SlotRef& slot) {
            for (const SharedFrameSlot* b : busy) {
                if (b == slot.get()) return true;
            }
            return false;
        };
        std::erase_if(overflow_, [&](const SlotRef& slot) { return !in_use(slot); });

        SlotRef target;
        for (const SlotRef& slot : frames_->pool()) {
            if (!in_use(slot)) {
                target = slot;
                break;
            }
        }
        if (!target) {
            auto slot = make_slot(device_, width_, height_);
            if (!slot.ok()) return;
            target = std::move(slot).value();
            overflow_.push_back(target);
        }
        if (rotated_) {
            if (!rotated_->copy(device_, *context.get(), *desktop.get(), *target->texture.get())) return;
        } else {
            context->CopyResource(target->texture.get(), desktop.get());
        }
        ++counter_;
        target->stamp.store(counter_);
        frames_->publish(std::move(target));
    }

    // The latest frame and every frame a subscriber holds.
    std::vector<const SharedFrameSlot*> slots_in_use() {
        std::vector<const SharedFrameSlot*> busy;
        busy.push_back(frames_->latest().get());
        std::lock_guard lock(parts_.subscribers->mutex);
        for (const SharedSubscriber& entry : parts_.subscribers->entries) {
            if (entry.held) busy.push_back(entry.held.get());
        }
        return busy;
    }

    WorkerParts& parts_;
    const std::atomic<bool>& stop_;
    ID3D11Device& device_;
    ComPtr<IDXGIOutputDuplication> duplication_;
    std::optional<RotatedCopy> rotated_;  // for an output that turns its image
    std::uint32_t width_;                 // the size the output shows, and the frames have
    std::uint32_t height_;
    std::shared_ptr<SharedFrames> frames_;
    std::vector<SlotRef> overflow_;
    std::uint64_t counter_ = 0;
    std::uint64_t next_id_ = 0;
    std::chrono::nanoseconds next_attempt_{0};                 // of duplicating again
    std::optional<std::chrono::nanoseconds> failing_since_;  // the start of the failures now going on
    CaptureError cause_ = CaptureError::device_lost();       // why the output was lost, once it is
};

// Set-up: the duplication and the three pool textures, or the error the opener gets.
Result<std::pair<OpenedDuplication, std::shared_ptr<SharedFrames>>, CaptureError> set_up(WorkerParts& parts) {
    if (!parts.device) return Err(CaptureError::invalid_input());
    auto opened = parts.environment.opener(*parts.device.get(), parts.output_index);
    if (!opened.ok()) return Err(opened.error());
    // The immediate context is used from this thread and from the caller's: the device serialises it.
    platform::d3d::protect_immediate_context(*parts.device.get());
    const OpenedDuplication& o = opened.value();
    const ShownSize shown = shown_size(o.width, o.height, o.rotation);
    std::array<SlotRef, SharedFrames::kPoolSize> pool;
    for (SlotRef& slot : pool) {
        auto made = make_slot(*parts.device.get(), shown.width, shown.height);
        if (!made.ok()) return Err(made.error());
        slot = std::move(made).value();
    }
    return std::pair{std::move(opened).value(), std::make_shared<SharedFrames>(std::move(pool))};
}

}  // namespace

void dxgi_shared_thread_main(WorkerParts& parts, DxgiStart& start) {
    std::shared_ptr<SharedFrames> frames;
    try {
        auto made = set_up(parts);
        if (!made.ok()) {
            parts.commands->close_receiver();
            start.answer(Err(made.error()));
            return;
        }
        frames = made.value().second;
        const OpenedDuplication& opened = made.value().first;
        const ShownSize shown = shown_size(opened.width, opened.height, opened.rotation);
        start.answer(StartReply{worker_description(shown.width, shown.height), frames});
        WorkerLoop loop(parts, start.stop_flag(), std::move(made.value().first), frames);
        if (!start.stop_requested()) loop.run();
    } catch (...) {
        // Before the start answer the opener sees none; after it, the captures of this output
        // learn that it is lost.
        if (frames) frames->mark_lost(CaptureError::device_lost());
    }
    parts.commands->close_receiver();
}

}  // namespace tavrinel::device::dxgi
