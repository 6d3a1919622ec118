/*
 * Claims the shared instance on Awake and releases it again on destruction.
 */
#include "app/do_not_destroy.hpp"

#include "app/single_instance.hpp"

namespace tavo {

void DoNotDestroy::Awake() {
    claim_single_instance(instance, *this, Duplicate::destroyed_at_once);
}

void DoNotDestroy::OnDestroy() {
    release_single_instance(instance, *this);
}

}  // namespace tavo
