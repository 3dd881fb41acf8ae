#include "tools/catalogue/line_changes.h"

#include <algorithm>

namespace catalogue {

void ChangeSet::Replace(size_t first, size_t last, std::vector<std::string> lines) {
    // Insertions at one place are kept together, in the order given.
    if (first == last) {
        for (LineChange& change : changes_) {
            if (change.first == first && change.last == first) {
                change.lines.insert(change.lines.end(), lines.begin(), lines.end());
                return;
            }
        }
    }
    changes_.push_back(LineChange{first, last, std::move(lines)});
}

bool ChangeSet::Finish(std::string& error) {
    std::stable_sort(changes_.begin(), changes_.end(), [](const LineChange& a, const LineChange& b) {
        return a.first != b.first ? a.first < b.first : a.last < b.last;
    });
    const size_t count = text_.LineCount();
    if (count > 0 && text_.End(count - 1).empty() && !changes_.empty() && changes_.back().first == count) {
        // Lines after an unterminated last line: that line gets the file's line end.
        LineChange& tail = changes_.back();
        const bool lastReplaced = changes_.size() > 1 && changes_[changes_.size() - 2].last == count;
        if (lastReplaced) {
            LineChange& before = changes_[changes_.size() - 2];
            if (!before.lines.empty() && !before.lines.back().empty()) {
                const char end = before.lines.back().back();
                if (end != '\n' && end != '\r') before.lines.back() += std::string(text_.NewLineEnd());
            }
            before.lines.insert(before.lines.end(), tail.lines.begin(), tail.lines.end());
            changes_.pop_back();
        } else {
            tail.lines.insert(tail.lines.begin(), std::string(text_.Text(count - 1)) + std::string(text_.NewLineEnd()));
            tail.first = count - 1;
        }
    }
    for (size_t i = 1; i < changes_.size(); ++i) {
        if (changes_[i].first < changes_[i - 1].last ||
            (changes_[i].first == changes_[i - 1].first && changes_[i - 1].last > changes_[i - 1].first)) {
            error = "two changes meet at line " + std::to_string(changes_[i].first + 1);
            return false;
        }
    }
    return true;
}

std::string ChangeSet::Apply() const {
    const std::string_view content = text_.Content();
    std::string out;
    out.reserve(content.size() + 256);
    size_t line = 0;
    for (const LineChange& change : changes_) {
        out.append(content.substr(text_.Offset(line), text_.Offset(change.first) - text_.Offset(line)));
        for (const std::string& added : change.lines) out += added;
        line = change.last;
    }
    out.append(content.substr(text_.Offset(line)));
    return out;
}

namespace {

void DiffLine(std::string& out, char mark, std::string_view withEnd) {
    out += mark;
    out.append(withEnd.data(), withEnd.size());
    if (withEnd.empty() || (withEnd.back() != '\n' && withEnd.back() != '\r')) out += "\n\\ No newline at end of file\n";
}

std::string Range(size_t start, size_t length) {
    // A range of no lines names the line before it.
    return std::to_string(length == 0 ? start : start + 1) + "," + std::to_string(length);
}

}  // namespace

std::string ChangeSet::UnifiedDiff(const std::string& name, size_t context) const {
    std::string out = "--- " + name + "\n+++ " + name + "\n";
    const size_t count = text_.LineCount();
    long delta = 0;  // new lines minus old lines in the hunks before
    for (size_t k = 0; k < changes_.size();) {
        // Changes closer than twice the context share a hunk.
        size_t end = k + 1;
        while (end < changes_.size() && changes_[end].first <= changes_[end - 1].last + 2 * context) ++end;
        const size_t oldStart = changes_[k].first > context ? changes_[k].first - context : 0;
        const size_t oldEnd = std::min(count, changes_[end - 1].last + context);
        std::string body;
        size_t oldLength = 0, newLength = 0;
        size_t line = oldStart;
        for (size_t c = k; c < end; ++c) {
            const LineChange& change = changes_[c];
            for (; line < change.first; ++line, ++oldLength, ++newLength) DiffLine(body, ' ', text_.Whole(line));
            for (; line < change.last; ++line, ++oldLength) DiffLine(body, '-', text_.Whole(line));
            for (const std::string& added : change.lines) {
                DiffLine(body, '+', added);
                ++newLength;
            }
        }
        for (; line < oldEnd; ++line, ++oldLength, ++newLength) DiffLine(body, ' ', text_.Whole(line));
        const size_t newStart = static_cast<size_t>(static_cast<long>(oldStart) + delta);
        out += "@@ -" + Range(oldStart, oldLength) + " +" + Range(newStart, newLength) + " @@\n" + body;
        delta += static_cast<long>(newLength) - static_cast<long>(oldLength);
        k = end;
    }
    return out;
}

}  // namespace catalogue
