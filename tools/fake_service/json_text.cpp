// JSON text for the stand-in, on RapidJSON. Entries are re-written through the event reader so
// odd number literals (4.20, 1e3) reach the agent unchanged.
#include "json_text.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <stdexcept>

namespace tulmo::fake {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Forwards reader events to a writer, cutting the text into the elements of a top-level array.
class EntrySplitter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EntrySplitter> {
public:
    // Each entry is written through a fresh writer into an emptied buffer, so entries never share
    // text.
    EntrySplitter() { reset(); }

    bool Null() { return scalar(m_writer->Null()); }
    bool Bool(bool b) { return scalar(m_writer->Bool(b)); }
    // With numbers parsed as strings, the reader passes each literal through as its text, and
    // RawValue copies it unchanged, so "4.20" stays "4.20" instead of becoming 4.2.
    bool RawNumber(const char *s, rapidjson::SizeType n, bool)
    {
        return scalar(m_writer->RawValue(s, n, rapidjson::kNumberType));
    }
    bool String(const char *s, rapidjson::SizeType n, bool) { return scalar(m_writer->String(s, n)); }
    // A key never completes an entry, so there is no finishIfWhole check here.
    bool Key(const char *s, rapidjson::SizeType n, bool) { return m_writer->Key(s, n); }
    bool StartObject() { return open(false); }
    bool EndObject(rapidjson::SizeType n) { return close(m_writer->EndObject(n)); }
    bool StartArray() { return open(true); }
    // The closing bracket of the top-level array is never written; only the depth drops.
    bool EndArray(rapidjson::SizeType n)
    {
        if (m_depth == 1 && m_topIsArray) {
            --m_depth;
            return true;
        }
        return close(m_writer->EndArray(n));
    }

    std::vector<std::string> entries;

private:
    void reset()
    {
        m_buffer.Clear();
        m_writer = std::make_unique<Writer>(m_buffer);
    }
    // A top-level array is not written, so its elements become the entries, while a top-level
    // object, or any array nested deeper, is written. For "[{"a":[1]},2]" the depth goes 1, 2, 3,
    // 2, 1; the return to 1 completes {"a":[1]}, then the scalar 2 at depth 1 is an entry of its
    // own.
    bool open(bool array)
    {
        if (m_depth == 0 && array) {
            m_topIsArray = true;
            ++m_depth;
            return true;
        }
        ++m_depth;
        return array ? m_writer->StartArray() : m_writer->StartObject();
    }
    bool close(bool ok)
    {
        --m_depth;
        finishIfWhole();
        return ok;
    }
    bool scalar(bool ok)
    {
        finishIfWhole();
        return ok;
    }
    // An entry is complete when the depth is back at its base: 1 inside a top-level array and 0
    // otherwise. A bare "5" gives one entry, and "[]" gives none.
    void finishIfWhole()
    {
        if (m_depth == (m_topIsArray ? 1 : 0)) {
            entries.emplace_back(m_buffer.GetString(), m_buffer.GetSize());
            reset();
        }
    }

    rapidjson::StringBuffer m_buffer;
    std::unique_ptr<Writer> m_writer;
    int m_depth = 0;
    bool m_topIsArray = false;
};

// The length is passed explicitly so that embedded NUL bytes are written too.
void WriteText(Writer &writer, const std::string &text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

// from_chars takes an optional "-" but no "+", blanks or trailing text, and rejects values that
// overflow int64_t: "-7" and "42" read, while "+1", " 7", "42x", "" and "99999999999999999999"
// give nullopt.
std::optional<int64_t> ParseWholeInt(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> SplitJsonEntries(const std::string &text)
{
    rapidjson::StringStream stream(text.c_str());
    rapidjson::Reader reader;
    EntrySplitter splitter;
    // The default reader flags treat text after the first value as an error, so "[1] [2]" throws;
    // the message quotes at most the first 80 characters.
    if (reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, splitter).IsError()) {
        throw std::invalid_argument("not one JSON value: " + text.substr(0, 80));
    }
    return splitter.entries;
}

// Because numbers are parsed as strings, both "id":7 and "id":"7" reach ParseWholeInt as "7";
// "7.0", "1e3", any non-object entry or a missing id give nullopt.
std::optional<int64_t> EntryId(const std::string &entryJson)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseNumbersAsStringsFlag>(entryJson.c_str());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }
    // HasMember and [], not FindMember: comparing rapidjson's member iterators is ambiguous in C++20.
    if (!document.HasMember("id") || !document["id"].IsString()) {
        return std::nullopt;
    }
    const rapidjson::Value &id = document["id"];
    return ParseWholeInt(std::string_view(id.GetString(), id.GetStringLength()));
}

// Headers are written as an array of [name, value] pairs, so their order and any repeats survive;
// the time received is not written.
std::string RecordJson(const RecordedRequest &request)
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    writer.Key("seq");
    writer.Int64(request.seq);
    writer.Key("kind");
    WriteText(writer, request.kind);
    writer.Key("method");
    WriteText(writer, request.method);
    writer.Key("target");
    WriteText(writer, request.target);
    writer.Key("headers");
    writer.StartArray();
    for (const auto &[name, value] : request.headers) {
        writer.StartArray();
        WriteText(writer, name);
        WriteText(writer, value);
        writer.EndArray();
    }
    writer.EndArray();
    writer.Key("body");
    WriteText(writer, request.body);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::string StateJson(const ServiceState &state)
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    writer.Key("pendingJobs");
    writer.StartArray();
    for (const PendingJob &job : state.pendingJobs) {
        // Each entry is inserted unchanged, so number literals come out exactly as they went into
        // the poll reply.
        writer.RawValue(job.json.data(), job.json.size(), rapidjson::kObjectType);
    }
    writer.EndArray();
    writer.Key("confirmedIds");
    writer.StartArray();
    for (const int64_t id : state.confirmedIds) {
        writer.Int64(id);
    }
    writer.EndArray();
    writer.Key("downloads");
    writer.StartObject();
    for (const auto &[factorId, count] : state.downloads) {
        // JSON keys are text, so each factorId is written as its decimal form.
        const std::string key = std::to_string(factorId);
        writer.Key(key.c_str());
        writer.Int(count);
    }
    writer.EndObject();
    writer.Key("requestCount");
    writer.Int64(state.requestCount);
    writer.Key("kindCounts");
    writer.StartObject();
    for (const auto &[kind, count] : state.kindCounts) {
        writer.Key(kind.c_str());
        writer.Int64(count);
    }
    writer.EndObject();
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// Members are written in one fixed order: id, jobTyp, finId, factorId, dateStamp, timeStamp,
// jStatus, posBank, posAmount.
std::string JobJson(const Job &job)
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    const std::pair<const char *, int64_t> numbers[] = {
        {"id", job.id}, {"jobTyp", job.jobTyp}, {"finId", job.finId}, {"factorId", job.factorId}};
    for (const auto &[name, value] : numbers) {
        writer.Key(name);
        writer.Int64(value);
    }
    writer.Key("dateStamp");
    WriteText(writer, job.dateStamp);
    writer.Key("timeStamp");
    WriteText(writer, job.timeStamp);
    const std::pair<const char *, int64_t> more[] = {
        {"jStatus", job.jStatus}, {"posBank", job.posBank}, {"posAmount", job.posAmount}};
    for (const auto &[name, value] : more) {
        writer.Key(name);
        writer.Int64(value);
    }
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace tulmo::fake
