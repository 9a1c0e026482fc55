// A FIFO of converter samples in one buffer that doubles when it is full.
// Every sample of an emulated acquisition passes through two or three of
// them (the converter's pipeline, the input and output FIFOs); a deque's
// block allocations and frees cost most of a long emulated acquisition's
// time under the sanitizers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class SampleFifo {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  // Sample k from the front; k < size().
  int16_t operator[](size_t k) const { return buffer_[(head_ + k) & (buffer_.size() - 1)]; }
  int16_t front() const { return buffer_[head_]; }
  int16_t back() const { return (*this)[count_ - 1]; }
  void pop_front() {
    head_ = (head_ + 1) & (buffer_.size() - 1);
    --count_;
  }
  void push_back(int16_t v) {
    if (count_ == buffer_.size()) Grow();
    buffer_[(head_ + count_) & (buffer_.size() - 1)] = v;
    ++count_;
  }
  void push_front(int16_t v) {
    if (count_ == buffer_.size()) Grow();
    head_ = (head_ + buffer_.size() - 1) & (buffer_.size() - 1);
    buffer_[head_] = v;
    ++count_;
  }
  // The FIFO's blocks move in at most two pieces each: the sample-by-sample
  // moves cost a long emulated stream as much as the samples' making.
  void Append(const int16_t* samples, size_t n) {
    while (buffer_.size() - count_ < n) Grow();
    const size_t at = (head_ + count_) & (buffer_.size() - 1);
    const size_t piece = std::min(n, buffer_.size() - at);
    std::copy_n(samples, piece, buffer_.data() + at);
    std::copy_n(samples + piece, n - piece, buffer_.data());
    count_ += n;
  }
  template <typename It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }
  // The first `n` samples (n <= size()) copied to `out` and dropped.
  void TakeFront(size_t n, int16_t* out) {
    const size_t piece = std::min(n, buffer_.size() - head_);
    std::copy_n(buffer_.data() + head_, piece, out);
    std::copy_n(buffer_.data(), n - piece, out + piece);
    DropFront(n);
  }
  // The first `n` samples (n <= size()) moved to the end of `to`.
  void MoveFront(size_t n, SampleFifo& to) {
    const size_t piece = std::min(n, buffer_.size() - head_);
    to.Append(buffer_.data() + head_, piece);
    to.Append(buffer_.data(), n - piece);
    DropFront(n);
  }
  void DropFront(size_t n) {
    head_ = (head_ + n) & (buffer_.size() - 1);
    count_ -= n;
  }
  void clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  void Grow() {
    std::vector<int16_t> larger(std::max<size_t>(1024, 2 * buffer_.size()));
    for (size_t k = 0; k < count_; ++k) larger[k] = (*this)[k];
    buffer_.swap(larger);
    head_ = 0;
  }
  // A power of two long, so that a place wraps with a mask.
  std::vector<int16_t> buffer_;
  size_t head_ = 0;
  size_t count_ = 0;
};
