/*
 * The action is the deleter of a shared_ptr that owns no object, so it runs when the last copy
 * drops.
 */
#include "webapi/DeliveryReceipt.h"

DeliveryReceipt::DeliveryReceipt(std::function<void()> onReleased)
    : m_token(nullptr, [onReleased = std::move(onReleased)](void*) {
          if (onReleased)
              onReleased();
      }) {}
