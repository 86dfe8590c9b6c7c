// runtime/base/byte_string.h
// ByteString: a 32-bit length and that many bytes of code page 437, no terminator.
// Strings made while a statement runs are ordinary values: they are released when the
// statement's scope ends, so no temporary outlives its statement and none can leak.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ByteString {
  public:
    ByteString() = default;
    ByteString(const char* text) : bytes_(text) {}  // NOLINT: literals convert on purpose
    ByteString(std::string_view text) : bytes_(text) {}
    ByteString(const uint8_t* data, uint32_t length)
        : bytes_(reinterpret_cast<const char*>(data), length)
    {
    }

    uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }
    bool empty() const { return bytes_.empty(); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
    uint8_t operator[](uint32_t index) const { return static_cast<uint8_t>(bytes_[index]); }
    uint8_t back() const { return static_cast<uint8_t>(bytes_.back()); }

    void append(uint8_t byte) { bytes_.push_back(static_cast<char>(byte)); }
    void append(const ByteString& other) { bytes_ += other.bytes_; }
    void pop_back() { bytes_.pop_back(); }
    void clear() { bytes_.clear(); }
    void resize(uint32_t length, uint8_t fill) { bytes_.resize(length, static_cast<char>(fill)); }
    ByteString substr(uint32_t first, uint32_t count) const
    {
        return ByteString(std::string_view(bytes_).substr(first, count));
    }

    // The bytes as they are, for tests and messages.
    const std::string& str() const { return bytes_; }

    friend bool operator==(const ByteString&, const ByteString&) = default;
    friend ByteString operator+(ByteString left, const ByteString& right)
    {
        left.append(right);
        return left;
    }

  private:
    std::string bytes_;
};
