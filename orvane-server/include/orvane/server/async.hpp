// The server's concurrency kit on standalone Asio coroutines: notification,
// owned semaphore, bounded non-blocking queue, watch channel and one-shot.
#pragma once

#include "orvane/server/async/bounded_queue.hpp"
#include "orvane/server/async/notify.hpp"
#include "orvane/server/async/oneshot.hpp"
#include "orvane/server/async/semaphore.hpp"
#include "orvane/server/async/wait_list.hpp"
#include "orvane/server/async/watch.hpp"
