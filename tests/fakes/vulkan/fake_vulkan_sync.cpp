// Binary semaphores between submissions, and queue family ownership of exclusive resources, after
// the Vulkan specification's "Semaphores" and "Queue Family Ownership Transfer" sections: a
// resource created with VK_SHARING_MODE_EXCLUSIVE belongs to the family that first uses it; its
// contents stay defined for another family only through a release on the owning family followed
// (through a semaphore) by the matching acquire on the other, both naming the same families and
// layouts; an image layout transition from VK_IMAGE_LAYOUT_UNDEFINED discards the contents, so
// any family may take the resource that way.

#include <algorithm>
#include <string>

#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::fakes::vulkan::objects {

// Driver-side state of a binary semaphore. note_semaphores moves the flag when a submission is
// made, not when its work ends, so the flag follows submission order alone.
struct Semaphore {
    DriverDevice* device = nullptr;
    // Signalled by a submission made and not yet waited for by a later one (submission order).
    bool signaled = false;
};

namespace {

std::string family_text(std::uint32_t family) { return "family " + std::to_string(family); }

// An access on `family` to a resource that keeps its contents: the family must hold it.
void check_access(const char* what, Ownership& owner, std::uint32_t family) {
    // This test has to come first: a release leaves `family` empty, so the holder check below
    // would pass and the last line would hand the resource to whichever family touched it, without
    // an acquire.
    if (owner.released_to) {
        violation("vkQueueSubmit2", std::string(what) + " used on " + family_text(family) +
                                        " after its release to " + family_text(*owner.released_to) + " and before the acquire");
        return;
    }
    // The holder stays as it was after a violation: with family 0 holding the resource, every
    // access on family 1 is reported until a transfer or a content-replacing write moves it.
    if (owner.family && *owner.family != family) {
        violation("vkQueueSubmit2", std::string(what) + " used on " + family_text(family) + " while " +
                                        family_text(*owner.family) +
                                        " holds it: an exclusive resource needs a queue family ownership transfer");
        return;
    }
    // Claims a resource that no family holds yet; for the family that already holds it this
    // changes nothing.
    owner.family = family;
}

// A write that replaces the contents: the family takes the resource.
void take(Ownership& owner, std::uint32_t family) {
    // The whole record is reset, not just the family, so a release still waiting for its acquire
    // is forgotten and a later acquire finds nothing to match.
    owner = Ownership{};
    owner.family = family;
}

// Ownership is tracked per array layer, so two layers of one image can belong to different
// families.
Ownership& layer_owner(Image& image, std::uint32_t layer) {
    // The list grows on first use to one entry per layout entry, each new one without a holder. A
    // layer past the end makes `at` throw rather than read outside the list.
    if (image.owners.size() < image.layouts.size()) image.owners.resize(image.layouts.size());
    return image.owners.at(layer);
}

// Plays one half of a transfer as the submission on `family` reaches it: a release parks its terms
// in the Ownership record, and the acquire compares itself with them. A null `image` means that
// the handoff concerns a buffer.
void run_handoff(const Handoff& h, std::uint32_t family) {
    Ownership& owner = h.image != nullptr ? layer_owner(*h.image, h.layer) : h.buffer->owner;
    const char* what = h.image != nullptr ? "an image layer" : "a buffer";
    if (h.release) {
        // A resource that no family has used yet may be released by any family; only a different
        // holder is a violation.
        if (owner.family && *owner.family != family) {
            violation("vkQueueSubmit2", std::string("the release of ") + what + " on " + family_text(family) +
                                            ", which " + family_text(*owner.family) + " holds");
        }
        // Between the halves no family holds the resource. A transfer from family 0 to 1 leaves
        // `family` empty, released_to 1 and released_from 0, which makes check_access report any
        // use before the acquire.
        owner = Ownership{std::nullopt, h.to, h.from, h.old_layout, h.new_layout};
        return;
    }
    // Without a release, released_to is empty and equals no family index, so the match fails.
    // Layouts count for images only, as a buffer has none.
    const bool matches = owner.released_to == h.to && owner.released_from == h.from &&
                         (h.image == nullptr || (owner.old_layout == h.old_layout && owner.new_layout == h.new_layout));
    if (!matches) {
        violation("vkQueueSubmit2", std::string("VUID-vkCmdPipelineBarrier2-: the acquire of ") + what + " on " +
                                        family_text(family) +
                                        " has no matching release (same families and layouts) before it");
    }
    // The acquiring family gets the resource even after a mismatch, so one missing release is
    // reported once and not again at each later access.
    take(owner, family);
}

}  // namespace

// Decides which half of a transfer a barrier stands for, from the family its command buffer is
// for. With from 0 and to 1, family 0 gets Release, family 1 gets Acquire, and family 2 is a
// violation and gets None.
HandoffHalf handoff_half(const char* command, std::uint32_t family, std::uint32_t from, std::uint32_t to) {
    // Equal families mean no transfer. This also covers both being VK_QUEUE_FAMILY_IGNORED, the
    // usual plain barrier, so it must come before the check for special values.
    if (from == to) return HandoffHalf::None;
    // The lambda tests `from` and the parentheses after it test `to`; one special value on either
    // side is enough, for example from 0 to VK_QUEUE_FAMILY_IGNORED.
    const bool special = [](std::uint32_t f) {
        return f == VK_QUEUE_FAMILY_IGNORED || f == VK_QUEUE_FAMILY_EXTERNAL || f == VK_QUEUE_FAMILY_FOREIGN_EXT;
    }(from) || (to == VK_QUEUE_FAMILY_IGNORED || to == VK_QUEUE_FAMILY_EXTERNAL || to == VK_QUEUE_FAMILY_FOREIGN_EXT);
    if (special) {
        violation(command, "VUID-VkImageMemoryBarrier2-image-09117: an ownership transfer of an exclusive resource "
                           "between a family and no family");
        return HandoffHalf::None;
    }
    if (family == from) return HandoffHalf::Release;
    if (family == to) return HandoffHalf::Acquire;
    violation(command, "VUID-vkCmdPipelineBarrier2-srcQueueFamilyIndex: an ownership transfer that names neither "
                       "family the command buffer is for");
    return HandoffHalf::None;
}

// Applies one recorded operation to the ownership records. An Operation holds one alternative at a
// time, so at most one of these branches runs; operations must be passed in execution order,
// because each one judges the state the earlier ones left.
void run_ownership(const Operation& operation, std::uint32_t family) {
    if (const auto* h = std::get_if<Handoff>(&operation)) run_handoff(*h, family);
    if (const auto* t = std::get_if<Transition>(&operation)) {
        Ownership& owner = layer_owner(*t->image, t->layer);
        if (t->old_layout == VK_IMAGE_LAYOUT_UNDEFINED) {
            // Taking the layer also drops a pending release, since the contents that release was
            // to preserve are gone.
            take(owner, family);
        } else if (!owner.released_to) {
            // Reached only when no release is pending; between release and acquire no family holds
            // the layer, and check_access would report the transition.
            check_access("an image layer's layout transition", owner, family);
        }
    }
    if (const auto* c = std::get_if<Copy>(&operation)) {
        check_access("a picture copied out", layer_owner(*c->image, c->region.imageSubresource.baseArrayLayer), family);
    }
    if (const auto* d = std::get_if<Decode>(&operation)) {
        for (const auto& [slot, picture] : d->references) {
            check_access("a reference picture", layer_owner(*picture.image, picture.layer), family);
        }
    }
    if (const auto* e = std::get_if<Encode>(&operation)) {
        check_access("an encode's source picture", layer_owner(*e->source.image, e->source.layer), family);
        for (const auto& [slot, picture] : e->references) {
            check_access("a reference picture", layer_owner(*picture.image, picture.layer), family);
        }
    }
    // An upload reads its buffer, so the family must hold it, while a fill counts as replacing the
    // contents and takes the buffer from any holder.
    if (const auto* u = std::get_if<Upload>(&operation)) check_access("an upload's source buffer", u->buffer->owner, family);
    if (const auto* f = std::get_if<Fill>(&operation)) take(f->buffer->owner, family);
}

// Waits are handled before signals, so one submission may wait for a semaphore and signal it
// again: the flag goes from true to false to true. In the opposite order the signal would be
// reported as a second one.
void note_semaphores(const char* command, const VkSubmitInfo2& submit, Submission& submission) {
    for (std::uint32_t i = 0; i < submit.waitSemaphoreInfoCount; ++i) {
        auto* semaphore = object<Semaphore>(submit.pWaitSemaphoreInfos[i].semaphore);
        if (!semaphore->signaled) {
            violation(command, "VUID-vkQueueSubmit2-semaphore-03873: a wait on a binary semaphore that no earlier "
                               "submission signals");
        }
        // A wait uses up the signal, so a second wait without a new signal in between is a
        // violation.
        semaphore->signaled = false;
        // The submission keeps plain pointers; runs_after compares them, and destroy_semaphore
        // looks for them in pending submissions.
        submission.waits.push_back(semaphore);
    }
    for (std::uint32_t i = 0; i < submit.signalSemaphoreInfoCount; ++i) {
        auto* semaphore = object<Semaphore>(submit.pSignalSemaphoreInfos[i].semaphore);
        if (semaphore->signaled) {
            violation(command, "VUID-vkQueueSubmit2-semaphore-03868: a signal of a binary semaphore already signalled "
                               "and not waited for");
        }
        semaphore->signaled = true;
        submission.signals.push_back(semaphore);
    }
}

// Tells whether `later` is ordered behind `earlier`, by a shared queue or a semaphore passed
// directly between them. Chains are not followed: if A signals to B and B to C, on three queues, C
// is not found to run after A. The same-queue answer ignores the argument order, so the caller
// must pass the pair in submission order.
bool runs_after(const Submission& later, const Submission& earlier) {
    if (later.queue != nullptr && later.queue == earlier.queue) return true;
    return std::any_of(later.waits.begin(), later.waits.end(), [&](const Semaphore* s) {
        return std::find(earlier.signals.begin(), earlier.signals.end(), s) != earlier.signals.end();
    });
}

namespace {

// Records: flags.
VKAPI_ATTR VkResult VKAPI_CALL create_semaphore(VkDevice handle, const VkSemaphoreCreateInfo* info,
                                                const VkAllocationCallbacks*, VkSemaphore* out) {
    // A failure from enter is returned before anything is created, and `*out` is left unwritten.
    if (auto failure = enter("vkCreateSemaphore", {chain_of(info)}, {}, {info->flags})) return *failure;
    if (find_in_chain<VkSemaphoreTypeCreateInfo>(info->pNext, VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO) != nullptr) {
        violation("vkCreateSemaphore", "a timeline semaphore, which this driver does not model");
    }
    auto semaphore = std::make_unique<Semaphore>();
    // The semaphore is handed to its device by adopt, and the handle refers to the adopted object
    // until destroy_semaphore releases it.
    semaphore->device = device_of(handle);
    *out = handle_of<VkSemaphore>(adopt(device_of(handle), std::move(semaphore)));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroy_semaphore(VkDevice, VkSemaphore handle, const VkAllocationCallbacks*) {
    // Vulkan allows destroying a null handle; it returns before enter and before any object
    // lookup.
    if (handle == VK_NULL_HANDLE) return;
    enter("vkDestroySemaphore");
    const Semaphore* semaphore = object<Semaphore>(handle);
    // Both lists are searched, because a pending submission may still wait for the semaphore or
    // have yet to signal it.
    for (const Submission& s : pending()) {
        const bool uses = std::find(s.waits.begin(), s.waits.end(), semaphore) != s.waits.end() ||
                          std::find(s.signals.begin(), s.signals.end(), semaphore) != s.signals.end();
        if (uses) violation("vkDestroySemaphore", "VUID-vkDestroySemaphore-semaphore-05149: a pending submission uses it");
    }
    release(object<Semaphore>(handle));
}

}  // namespace
}  // namespace tavrinel::fakes::vulkan::objects

namespace tavrinel::fakes::vulkan {

const std::vector<DriverCommand>& sync_commands() {
    using namespace objects;
    // Built once on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<DriverCommand> commands = {
        {"vkCreateSemaphore", fn(create_semaphore)},
        {"vkDestroySemaphore", fn(destroy_semaphore)},
    };
    return commands;
}

}  // namespace tavrinel::fakes::vulkan
