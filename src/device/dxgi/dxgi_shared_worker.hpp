#pragma once
// The one duplication worker of a display output, shared by every screen capture of that output
// through a process-wide registry. It lives while a capture refers to it; the last reference
// stops the worker and joins its thread.

#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "device/capture_error.hpp"
#include "device/dxgi/dxgi_worker_loop.hpp"
#include "device/dxgi/shared_frames.hpp"
#include "device/dxgi/subscriber_list.hpp"
#include "device/dxgi/worker_command.hpp"
#include "device/device_id.hpp"
#include "platform/worker.hpp"

namespace tavrinel::device::dxgi {

class DxgiSharedWorker {
public:
    DxgiSharedWorker(StartReply reply, std::shared_ptr<SubscriberList> subscribers,
                     std::shared_ptr<CommandChannel> commands, std::shared_ptr<platform::Worker> thread,
                     ID3D11Device* device)
        : commands_(std::move(commands)),
          description_(std::move(reply.description)),
          subscribers_(std::move(subscribers)),
          frames_(std::move(reply.frames)),
          thread_(std::move(thread)),
          device_(device) {}
    DxgiSharedWorker(const DxgiSharedWorker&) = delete;
    DxgiSharedWorker& operator=(const DxgiSharedWorker&) = delete;
    // Stops the thread and joins it (at most about one acquire); the lists go after.
    ~DxgiSharedWorker() { thread_->stop_and_join(); }

    // False once the worker thread has ended.
    bool send(WorkerCommand command) { return commands_->send(std::move(command)); }

    // Video, RawVideo, time base 1/60, the desktop's size.
    const StreamInfo& description() const { return description_; }
    SubscriberList& subscribers() { return *subscribers_; }
    const SharedFrames& frames() const { return *frames_; }
    // Only compared: the device the worker was started on.
    const ID3D11Device* device() const { return device_; }
    const std::shared_ptr<platform::Worker>& thread() const { return thread_; }

private:
    std::shared_ptr<CommandChannel> commands_;
    StreamInfo description_;
    std::shared_ptr<SubscriberList> subscribers_;
    std::shared_ptr<SharedFrames> frames_;
    std::shared_ptr<platform::Worker> thread_;
    const ID3D11Device* device_;
};

struct Subscription {
    std::shared_ptr<DxgiSharedWorker> worker;
    std::uint64_t id = 0;
    StreamInfo description;  // a copy of the worker's
};

// Finds the live worker of the output (key: its DxgiOutput id) or starts one on the device, and
// subscribes. Runs under the registry lock, so opens run one after the other. A live worker on
// another device answers InvalidInput; a worker that cannot start answers its set-up error; a
// worker whose thread has ended answers BackendFailure.
Result<Subscription, CaptureError> dxgi_shared_subscribe(const DeviceId& key, ID3D11Device* device,
                                                         std::uint32_t output_index,
                                                         const WorkerEnvironment& environment = {});

}  // namespace tavrinel::device::dxgi
