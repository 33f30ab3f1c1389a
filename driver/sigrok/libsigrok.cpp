// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument through libsigrok. Scanning and opening run on the caller's thread; an
// acquisition's session runs on a private GLib main context that only the capture thread
// iterates, so nothing of it ever runs on the program's user-interface thread. The library's
// log goes to a short list of recent lines instead of stderr, from which a fault is told in
// one line.
#include "driver/sigrok/libsigrok.h"

#include <libsigrok/libsigrok.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "driver/sigrok/mapping.h"

namespace traxisdrv {

namespace {

constexpr size_t kLogLines = 16;
// The longest that Stop waits for libsigrok to report the end of a session.
constexpr auto kStopLimit = std::chrono::seconds(3);

// The library's recent warnings and errors (it may log from any thread).
std::mutex logLock;
std::deque<std::string> logLines;

int KeepLog(void *, int level, const char *format, va_list args)
{
    // libsigrok's level numbers rise with verbosity, so this drops everything chattier than a
    // warning.
    if (level > SR_LOG_WARN)
        return SR_OK;
    // Longer messages are cut to 511 characters by vsnprintf.
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(logLock);
    logLines.emplace_back(line);
    // The oldest lines go first, so a library that logs without end cannot make the list grow.
    while (logLines.size() > kLogLines)
        logLines.pop_front();
    return SR_OK;
}

// Empties the list as it reads it. Callers also use it with the result ignored, right before a
// library call, so that the lines found afterwards belong to that call.
std::vector<std::string> TakeLog()
{
    std::lock_guard<std::mutex> lock(logLock);
    std::vector<std::string> lines(logLines.begin(), logLines.end());
    logLines.clear();
    return lines;
}

// The reason for a failed call: what the log says, else the library's own words.
std::string Reason(int code)
{
    // Taking the lines clears them, so the reason for a failure can be asked for only once.
    const std::vector<std::string> lines = TakeLog();
    const std::string fault = DescribeFault(lines);
    if (!fault.empty())
        return fault;
    std::string text = sr_strerror(code);
    if (!lines.empty())
        text += " (" + lines.back() + ")";
    return text;
}

// Whether a list of keys the library hands over holds `key`; frees the list.
bool ListHolds(GArray *keys, uint32_t key)
{
    // A driver without such options may hand over no list at all.
    if (!keys)
        return false;
    bool has = false;
    for (guint i = 0; i < keys->len; ++i)
        if (g_array_index(keys, uint32_t, i) == key)
            has = true;
    g_array_free(keys, TRUE);
    return has;
}

bool HasOscilloscopeClass(const sr_dev_driver *driver)
{
    // Without a device instance, the call lists the options of the driver itself, among them its
    // device class. That allows filtering before anything is scanned.
    return ListHolds(sr_dev_options(driver, nullptr, nullptr), SR_CONF_OSCILLOSCOPE);
}

bool HasScanOption(const sr_dev_driver *driver, uint32_t key)
{
    return ListHolds(sr_driver_scan_options_list(driver), key);
}

// A key=value of the device string as the library's value, by the key's data type.
GVariant *ParseValue(const sr_key_info &info, const std::string &value, std::string &error)
{
    // A `break` out of a case leads to the shared "is no value" message below; a type not handled
    // here gets its own message instead. The value returned still has a floating reference, which
    // the caller has to sink.
    switch (info.datatype) {
    case SR_T_STRING:
        return g_variant_new_string(value.c_str());
    case SR_T_BOOL:
        // A key given without a value counts as true, so naming a switch is enough to turn it on.
        return g_variant_new_boolean(value.empty() || sr_parse_boolstring(value.c_str()));
    case SR_T_UINT64: {
        uint64_t v = 0;
        // Takes numbers with a size suffix, such as 1k for 1000.
        if (sr_parse_sizestring(value.c_str(), &v) != SR_OK)
            break;
        return g_variant_new_uint64(v);
    }
    case SR_T_INT32: {
        char *end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        // The number has to use up the whole text, so "12x" is refused. The empty string needs its
        // own test, because strtol stops at its terminator and would pass it as 0.
        if (value.empty() || *end != '\0')
            break;
        return g_variant_new_int32(static_cast<gint32>(v));
    }
    case SR_T_FLOAT: {
        char *end = nullptr;
        // Unlike strtod this expects a decimal point in every locale, so the device string means
        // the same everywhere.
        const double v = g_ascii_strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0')
            break;
        return g_variant_new_double(v);
    }
    default:
        error = std::string("the option ") + info.id + " cannot be given in TRAXIS_SIGROK_DEVICE";
        return nullptr;
    }
    error = std::string("\"") + value + "\" is no value for the option " + info.id;
    return nullptr;
}

struct DeviceOption {
    uint32_t key;
    GVariant *value; // owned (sunk)
};

// Gives back the one reference that each entry holds.
void FreeOptions(std::vector<DeviceOption> &options)
{
    for (DeviceOption &o : options)
        g_variant_unref(o.value);
    options.clear();
}

// "driver:key=value:key=value" into the driver's name and its options.
bool ParseDeviceString(const std::string &device, std::string &driver, std::vector<DeviceOption> &options,
               std::string &error)
{
    // Splits at each colon: "demo:a=1:b" gives "demo", "a=1" and "b". At least one part results
    // even from an empty string, so parts[0] exists.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = device.find(':', start);
        parts.push_back(device.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    driver = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        // Only the first '=' separates, so a value may contain more of them. Without one the whole
        // part is the key and the value is empty. A colon cannot be part of a value.
        const size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
        const sr_key_info *info = sr_key_info_name_get(SR_KEY_CONFIG, key.c_str());
        if (!info) {
            error = "TRAXIS_SIGROK_DEVICE has the unknown option \"" + key + "\"";
            // The options gathered so far are released on failure, so the caller has nothing to
            // free when this returns false.
            FreeOptions(options);
            return false;
        }
        GVariant *v = ParseValue(*info, value, error);
        if (!v) {
            FreeOptions(options);
            return false;
        }
        // New GVariants start with a floating reference; sinking it makes the vector the owner
        // until FreeOptions.
        options.push_back({info->key, g_variant_ref_sink(v)});
    }
    return true;
}

// A failed query and a value of another type both give an empty list, which the rest of the code
// reads as "the device has no such setting". A null `cg` asks about the device as a whole.
std::vector<std::string> ListStrings(const sr_dev_inst *sdi, const sr_channel_group *cg, uint32_t key)
{
    std::vector<std::string> out;
    GVariant *gv = nullptr;
    if (sr_config_list(sr_dev_inst_driver_get(sdi), sdi, cg, key, &gv) != SR_OK || !gv)
        return out;
    if (g_variant_is_of_type(gv, G_VARIANT_TYPE("as"))) {
        gsize n = 0;
        // Only the array is newly allocated, hence the g_free; the strings still belong to `gv`
        // and must be copied before it is released.
        const gchar **strings = g_variant_get_strv(gv, &n);
        for (gsize i = 0; i < n; ++i)
            out.emplace_back(strings[i]);
        g_free(strings);
    }
    g_variant_unref(gv);
    return out;
}

std::vector<Rational> ListRationals(const sr_dev_inst *sdi, const sr_channel_group *cg, uint32_t key)
{
    std::vector<Rational> out;
    GVariant *gv = nullptr;
    if (sr_config_list(sr_dev_inst_driver_get(sdi), sdi, cg, key, &gv) != SR_OK || !gv)
        return out;
    if (g_variant_is_of_type(gv, G_VARIANT_TYPE("a(tt)"))) {
        GVariantIter iter;
        g_variant_iter_init(&iter, gv);
        guint64 p = 0, q = 0;
        // Entries with a zero denominator are left out. Indices into the list still agree
        // everywhere, since Apply looks them up in this same filtered list.
        while (g_variant_iter_next(&iter, "(tt)", &p, &q))
            if (q != 0)
                out.push_back({p, q});
    }
    g_variant_unref(gv);
    return out;
}

// On failure `value` keeps what it held, so a count that the device doesn't report stays at the
// caller's default.
bool GetInt(const sr_dev_inst *sdi, const sr_channel_group *cg, uint32_t key, int &value)
{
    GVariant *gv = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, cg, key, &gv) != SR_OK || !gv)
        return false;
    bool ok = true;
    if (g_variant_is_of_type(gv, G_VARIANT_TYPE_INT32))
        value = g_variant_get_int32(gv);
    else if (g_variant_is_of_type(gv, G_VARIANT_TYPE_UINT64))
        value = static_cast<int>(g_variant_get_uint64(gv));
    else
        ok = false;
    g_variant_unref(gv);
    return ok;
}

// A result of 0 can also mean that the device has no such value or gives it in another type.
double GetDouble(const sr_dev_inst *sdi, const sr_channel_group *cg, uint32_t key)
{
    GVariant *gv = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, cg, key, &gv) != SR_OK || !gv)
        return 0.0;
    const double v = g_variant_is_of_type(gv, G_VARIANT_TYPE_DOUBLE) ? g_variant_get_double(gv) : 0.0;
    g_variant_unref(gv);
    return v;
}

uint64_t GetUint64(const sr_dev_inst *sdi, uint32_t key)
{
    GVariant *gv = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, nullptr, key, &gv) != SR_OK || !gv)
        return 0;
    const uint64_t v = g_variant_is_of_type(gv, G_VARIANT_TYPE_UINT64) ? g_variant_get_uint64(gv) : 0;
    g_variant_unref(gv);
    return v;
}

bool CanSet(const sr_dev_inst *sdi, const sr_channel_group *cg, uint32_t key)
{
    // Being able to set a key is a separate capability from reading or listing it.
    return (sr_dev_config_capabilities_list(sdi, cg, key) & SR_CONF_SET) != 0;
}

std::vector<uint64_t> UintArray(GVariant *dict, const char *name)
{
    std::vector<uint64_t> out;
    // Yields a new reference, or null if the entry is missing or not an array of 64-bit numbers.
    GVariant *arr = g_variant_lookup_value(dict, name, G_VARIANT_TYPE("at"));
    if (!arr)
        return out;
    gsize n = 0;
    // Points into the variant's own memory, so the numbers are copied out before the reference is
    // dropped.
    const guint64 *v = static_cast<const guint64 *>(g_variant_get_fixed_array(arr, &n, sizeof(guint64)));
    out.assign(v, v + n);
    g_variant_unref(arr);
    return out;
}

// The channel group of one channel: its own group where it has one, else the first that
// holds it.
const sr_channel_group *GroupOf(const sr_dev_inst *sdi, const sr_channel *channel)
{
    // A group holding only this channel is returned at once, as its settings affect no other
    // channel. A shared group is just remembered, and the first one found wins; null means that
    // the channel is in no group.
    const sr_channel_group *any = nullptr;
    for (GSList *g = sr_dev_inst_channel_groups_get(sdi); g; g = g->next) {
        auto *cg = static_cast<const sr_channel_group *>(g->data);
        if (!g_slist_find(cg->channels, channel))
            continue;
        if (g_slist_length(cg->channels) == 1)
            return cg;
        if (!any)
            any = cg;
    }
    return any;
}

// Keeps the device's order. BasicInfo and Describe both go through here, so an index into
// InstrumentInfo::analog is also valid for analog_.
std::vector<sr_channel *> AnalogChannels(const sr_dev_inst *sdi)
{
    std::vector<sr_channel *> out;
    for (GSList *l = sr_dev_inst_channels_get(sdi); l; l = l->next) {
        auto *ch = static_cast<sr_channel *>(l->data);
        if (ch->type == SR_CHANNEL_ANALOG)
            out.push_back(ch);
    }
    return out;
}

std::string Text(const char *s) { return s ? s : ""; }

// Needs no open device, so Scan can use it. The channels get only their names here; Describe fills
// in their settings after opening.
void BasicInfo(const sr_dev_inst *sdi, InstrumentInfo &info)
{
    const sr_dev_driver *driver = sr_dev_inst_driver_get(sdi);
    info.driver = driver ? Text(driver->name) : "";
    info.vendor = Text(sr_dev_inst_vendor_get(sdi));
    info.model = Text(sr_dev_inst_model_get(sdi));
    info.connection = Text(sr_dev_inst_connid_get(sdi));
    info.analog.clear();
    for (const sr_channel *ch : AnalogChannels(sdi))
        info.analog.push_back({Text(ch->name), {}, {}, 0.0});
}

// The calls build on each other: Scan fills found_, Open picks one by index, Apply sends settings,
// Start begins a session and Run pumps it until it ends or Stop is called. Close undoes Open but
// keeps the scan results, so the same index can be opened again.
class SigrokInstrument final : public Instrument {
public:
    ~SigrokInstrument() override
    {
        Close();
        // The devices and drivers belong to the context, so they are cleared before sr_exit. The
        // log callback is restored last, which keeps messages from the shutdown off stderr.
        ClearScan();
        if (ctx_)
            sr_exit(ctx_);
        sr_log_callback_set_default();
    }

    bool Scan(const std::string &device, std::vector<InstrumentInfo> &found, std::string &scanned,
              std::string &error) override
    {
        // Must come before ClearScan, which frees the device instances, including the one sdi_
        // points to.
        Close();
        ClearScan();
        found.clear();
        if (!Init(error))
            return false;
        std::string name;
        std::vector<DeviceOption> options;
        if (!device.empty() && !ParseDeviceString(device, name, options, error))
            return false;
        std::vector<sr_dev_driver *> drivers;
        for (sr_dev_driver **d = sr_driver_list(ctx_); d && *d; ++d) {
            const std::string n = Text((*d)->name);
            // Without a device string, every oscilloscope driver but the demo is taken. With one,
            // the name alone decides and the driver's class isn't checked.
            if (device.empty() ? (n != "demo" && HasOscilloscopeClass(*d)) : n == name)
                drivers.push_back(*d);
        }
        if (drivers.empty()) {
            FreeOptions(options);
            error = device.empty() ? "this libsigrok has no oscilloscope driver"
                                 : "libsigrok has no driver \"" + name + "\"";
            return false;
        }
        for (sr_dev_driver *driver : drivers) {
            // A driver is named here even if it then fails to initialise. The text is only
            // appended to, so the caller should pass an empty string.
            scanned += (scanned.empty() ? "" : ", ") + Text(driver->name);
            // Each driver is initialised once per context; later scans find it in the set and go
            // straight on.
            if (!initialised_.count(driver)) {
                if (sr_driver_init(ctx_, driver) != SR_OK)
                    continue;
                initialised_.insert(driver);
            }
            GSList *scanOptions = nullptr;
            deviceOptions_.clear();
            for (const DeviceOption &o : options) {
                // An option the driver accepts for scanning narrows the search; the others are
                // kept with a reference of their own and set on the device by Open.
                if (HasScanOption(driver, o.key)) {
                    auto *src = static_cast<sr_config *>(g_malloc(sizeof(sr_config)));
                    src->key = o.key;
                    // Borrowed: `options` keeps the value alive until after the scan, and g_free
                    // below releases only the sr_config itself.
                    src->data = o.value;
                    scanOptions = g_slist_append(scanOptions, src);
                } else {
                    deviceOptions_.push_back({o.key, g_variant_ref(o.value)});
                }
            }
            TakeLog();
            GSList *devices = sr_driver_scan(driver, scanOptions);
            g_slist_free_full(scanOptions, g_free);
            for (GSList *l = devices; l; l = l->next) {
                auto *sdi = static_cast<sr_dev_inst *>(l->data);
                InstrumentInfo info;
                BasicInfo(sdi, info);
                // Both lists grow together, so a position in `found` is the index that Open
                // expects.
                found.push_back(info);
                found_.push_back(sdi);
            }
            // Only the list is the caller's to free; the instances stay with the driver until
            // sr_dev_clear.
            g_slist_free(devices);
            if (found_.empty())
                scanFault_ = DescribeFault(TakeLog());
        }
        FreeOptions(options);
        // Finding nothing is still a successful scan. The caller sees it from the empty `found`,
        // with the likely cause in `error` where the log gave one.
        if (found.empty() && !scanFault_.empty())
            error = scanFault_;
        return true;
    }

    bool Open(size_t index, InstrumentInfo &info, std::string &error) override
    {
        // One device is open at a time. Closing first also resets the state that belongs to the
        // previous one.
        Close();
        if (index >= found_.size()) {
            error = "no such device";
            return false;
        }
        sr_dev_inst *sdi = found_[index];
        TakeLog();
        const int r = sr_dev_open(sdi);
        if (r != SR_OK) {
            error = Reason(r);
            return false;
        }
        // Set before the options are applied, so that Close on the failure path below also closes
        // the device.
        sdi_ = sdi;
        // These are the options the scan did not take; they can be set only now that the device is
        // open.
        for (const DeviceOption &o : deviceOptions_) {
            const int set = sr_config_set(sdi_, nullptr, o.key, g_variant_ref(o.value));
            if (set != SR_OK) {
                const sr_key_info *k = sr_key_info_get(SR_KEY_CONFIG, o.key);
                error = std::string("cannot set ") + (k ? k->id : "an option") + ": " + Reason(set);
                Close();
                return false;
            }
        }
        Describe(info);
        return true;
    }

    void Close() override
    {
        // The session is stopped and destroyed while its device is still open, and the main
        // context goes only after the session that used it. With nothing open, each step is
        // skipped or has no effect.
        Stop();
        if (session_) {
            sr_session_destroy(session_);
            session_ = nullptr;
        }
        if (main_) {
            g_main_context_unref(main_);
            main_ = nullptr;
        }
        if (sdi_)
            sr_dev_close(sdi_);
        sdi_ = nullptr;
        analog_.clear();
        groups_.clear();
        // Makes the next Apply send every setting, as nothing is known about the state of a newly
        // opened device.
        haveLast_ = false;
    }

    uint64_t RateForTimebase(int timebase) override
    {
        if (!sdi_ || timebase < 0 || static_cast<size_t>(timebase) >= timebases_.size())
            return 0;
        const Rational t = timebases_[static_cast<size_t>(timebase)];
        // The rate can only be learned by switching the device to the timebase, so this changes
        // the device and doesn't put the old timebase back.
        if (sr_config_set(sdi_, nullptr, SR_CONF_TIMEBASE, g_variant_new("(tt)", t.p, t.q)) != SR_OK)
            return 0;
        // The device no longer matches last_, so the next Apply has to send everything again.
        haveLast_ = false;
        return GetUint64(sdi_, SR_CONF_SAMPLERATE);
    }

    bool Apply(const InstrumentSettings &s, std::string &error) override
    {
        if (!sdi_) {
            error = "the device is not open";
            return false;
        }
        const InstrumentSettings &last = last_;
        // After opening or a rate query there is no known state to compare with, so every setting
        // counts as changed.
        const bool all = !haveLast_;
        // The callers pass freshly made values, whose floating reference sr_config_set takes over.
        // A failure is turned into one line that names the option.
        auto set = [&](const sr_channel_group *cg, uint32_t key, GVariant *value) {
            const int r = sr_config_set(sdi_, cg, key, value);
            if (r == SR_OK)
                return true;
            const sr_key_info *k = sr_key_info_get(SR_KEY_CONFIG, key);
            error = std::string("cannot set ") + (k ? k->id : "an option") + ": " + Reason(r);
            return false;
        };
        if (all || s.channel[0] != last.channel[0] || s.channel[1] != last.channel[1] ||
            s.enabled[0] != last.enabled[0] || s.enabled[1] != last.enabled[1]) {
            // Only the channels shown run: the others would only cost time.
            for (GSList *l = sr_dev_inst_channels_get(sdi_); l; l = l->next)
                sr_dev_channel_enable(static_cast<sr_channel *>(l->data), FALSE);
            // A negative channel index turns into a huge size_t and fails the bounds check, so it
            // enables nothing.
            for (int c = 0; c < 2; ++c)
                if (s.enabled[c] && static_cast<size_t>(s.channel[c]) < analog_.size())
                    sr_dev_channel_enable(analog_[static_cast<size_t>(s.channel[c])], TRUE);
        }
        // A rate of 0 means that the device is driven by its timebase, which is set below.
        if (s.rateHz != 0 && (all || s.rateHz != last.rateHz) &&
            !set(nullptr, SR_CONF_SAMPLERATE, g_variant_new_uint64(s.rateHz)))
            return false;
        if (s.timebase >= 0 && static_cast<size_t>(s.timebase) < timebases_.size() &&
            (all || s.timebase != last.timebase)) {
            const Rational t = timebases_[static_cast<size_t>(s.timebase)];
            if (!set(nullptr, SR_CONF_TIMEBASE, g_variant_new("(tt)", t.p, t.q)))
                return false;
        }
        for (int c = 0; c < 2; ++c) {
            const size_t ch = static_cast<size_t>(s.channel[c]);
            if (ch >= analog_.size())
                continue;
            const sr_channel_group *cg = groups_[ch];
            const InstrumentChannel &info = channels_[ch];
            // A changed channel also calls for sending: the same index then refers to another
            // input, which has not been given the setting yet.
            if (s.vdiv[c] >= 0 && static_cast<size_t>(s.vdiv[c]) < info.voltsPerDiv.size() &&
                (all || s.vdiv[c] != last.vdiv[c] || s.channel[c] != last.channel[c])) {
                const Rational v = info.voltsPerDiv[static_cast<size_t>(s.vdiv[c])];
                if (!set(cg, SR_CONF_VDIV, g_variant_new("(tt)", v.p, v.q)))
                    return false;
            }
            if (s.coupling[c] >= 0 && static_cast<size_t>(s.coupling[c]) < info.couplings.size() &&
                (all || s.coupling[c] != last.coupling[c] || s.channel[c] != last.channel[c]) &&
                !set(cg, SR_CONF_COUPLING,
                     g_variant_new_string(info.couplings[static_cast<size_t>(s.coupling[c])].c_str())))
                return false;
        }
        // Without a hardware trigger source the slope, level and position are skipped too, and the
        // device keeps the trigger it has.
        if (s.triggerSource >= 0 && static_cast<size_t>(s.triggerSource) < triggerSources_.size()) {
            if ((all || s.triggerSource != last.triggerSource) &&
                !set(nullptr, SR_CONF_TRIGGER_SOURCE,
                     g_variant_new_string(triggerSources_[static_cast<size_t>(s.triggerSource)].c_str())))
                return false;
            if (s.triggerSlope >= 0 && static_cast<size_t>(s.triggerSlope) < triggerSlopes_.size() &&
                (all || s.triggerSlope != last.triggerSlope) &&
                !set(nullptr, SR_CONF_TRIGGER_SLOPE,
                     g_variant_new_string(triggerSlopes_[static_cast<size_t>(s.triggerSlope)].c_str())))
                return false;
            if ((all || s.triggerLevelVolts != last.triggerLevelVolts) &&
                !set(nullptr, SR_CONF_TRIGGER_LEVEL, g_variant_new_double(s.triggerLevelVolts)))
                return false;
            if (s.triggerPosition >= 0 && (all || s.triggerPosition != last.triggerPosition) &&
                !set(nullptr, SR_CONF_HORIZ_TRIGGERPOS, g_variant_new_double(s.triggerPosition)))
                return false;
        }
        // A limit of 0 is sent as well, as it has to lift the one left by an earlier acquisition.
        if (canLimitSamples_ && (all || s.limitSamples != last.limitSamples) &&
            !set(nullptr, SR_CONF_LIMIT_SAMPLES, g_variant_new_uint64(s.limitSamples)))
            return false;
        if (canLimitFrames_ && (all || s.oneFrame != last.oneFrame) &&
            !set(nullptr, SR_CONF_LIMIT_FRAMES, g_variant_new_uint64(s.oneFrame ? 1 : 0)))
            return false;
        // Reached only when every setting was accepted; an early return leaves the record as it
        // was.
        last_ = s;
        haveLast_ = true;
        // What the running acquisition is judged by: Analog uses it to match channels and Run to
        // compare the sample count with the limit.
        settings_ = s;
        return true;
    }

    bool Start(SampleSink &sink, std::string &error) override
    {
        if (!sdi_) {
            error = "the device is not open";
            return false;
        }
        // Ends an acquisition still under way, as the session is reused and can run only once at a
        // time.
        Stop();
        if (!main_)
            main_ = g_main_context_new();
        // Made once per opened device and kept across acquisitions until Close, so the callbacks
        // are added only once.
        if (!session_) {
            if (sr_session_new(ctx_, &session_) != SR_OK) {
                error = "cannot make a libsigrok session";
                return false;
            }
            sr_session_dev_add(session_, sdi_);
            sr_session_datafeed_callback_add(session_, &SigrokInstrument::Feed, this);
            sr_session_stopped_callback_set(session_, &SigrokInstrument::Stopped, this);
        }
        // Sink and flags are set before the session starts, because its callbacks may come as soon
        // as sr_session_start runs.
        sink_ = &sink;
        ended_ = false;
        failed_ = false;
        stopAsked_ = false;
        received_ = 0;
        TakeLog();
        // The session takes the thread's default context as its own: ours, for this call.
        g_main_context_push_thread_default(main_);
        const int r = sr_session_start(session_);
        // Done before the result is looked at, so push and pop stay balanced on the failure path
        // too.
        g_main_context_pop_thread_default(main_);
        if (r != SR_OK) {
            sink_ = nullptr;
            error = Reason(r);
            return false;
        }
        running_ = true;
        return true;
    }

    Pump Run(int timeoutMs, std::string &error) override
    {
        // After an acquisition that ended by itself, further calls keep reporting Ended; if there
        // was none to run, the answer is Failed.
        if (!running_)
            return ended_ ? Pump::Ended : Pump::Failed;
        // Cleared for each call, so that the wait below ends on new samples and not on those of
        // the call before.
        gotData_ = false;
        Iterate(timeoutMs, [this] { return gotData_ || ended_; });
        if (ended_) {
            running_ = false;
            sink_ = nullptr;
            const std::vector<std::string> lines = TakeLog();
            // With a limit of 3002, an end after 3002 samples is complete and one after 2000 is
            // short. Without a limit no end was due, so it counts as short as well.
            const bool shortOfLimit = settings_.limitSamples == 0 || received_ < settings_.limitSamples;
            // An early end is a failure only if the library logged something about it; a quiet
            // one, a requested stop and a one-frame acquisition count as Ended.
            if (!stopAsked_ && shortOfLimit && !settings_.oneFrame && !lines.empty()) {
                const std::string fault = DescribeFault(lines);
                error = fault.empty() ? lines.back() : fault;
                return Pump::Failed;
            }
            return Pump::Ended;
        }
        return Pump::Running;
    }

    void Stop() override
    {
        if (!running_)
            return;
        sink_ = nullptr; // nothing more reaches the pipeline
        stopAsked_ = true;
        sr_session_stop(session_);
        // sr_session_stop only asks for the stop. The session finishes while its context is
        // iterated, so this pumps it until Stopped has run, for at most 3000 ms.
        Iterate(static_cast<int>(std::chrono::milliseconds(kStopLimit).count()), [this] { return ended_; });
        running_ = false;
    }

private:
    bool Init(std::string &error)
    {
        if (ctx_)
            return true;
        // Installed before sr_init, so that messages from the start-up are collected too.
        sr_log_callback_set(KeepLog, nullptr);
        sr_log_loglevel_set(SR_LOG_WARN);
        const int r = sr_init(&ctx_);
        if (r != SR_OK) {
            ctx_ = nullptr;
            error = std::string("libsigrok does not start: ") + sr_strerror(r);
            return false;
        }
        return true;
    }

    // Forgets the instance pointers before sr_dev_clear frees what they point to. The drivers stay
    // in initialised_, since clearing their devices doesn't undo sr_driver_init.
    void ClearScan()
    {
        found_.clear();
        scanFault_.clear();
        for (DeviceOption &o : deviceOptions_)
            g_variant_unref(o.value);
        deviceOptions_.clear();
        for (sr_dev_driver *d : initialised_)
            sr_dev_clear(d);
    }

    void Describe(InstrumentInfo &info)
    {
        BasicInfo(sdi_, info);
        // From here on analog_, groups_ and channels_ run in parallel: one index stands for the
        // same channel in all three, and InstrumentSettings::channel is such an index.
        analog_ = AnalogChannels(sdi_);
        groups_.clear();
        for (size_t i = 0; i < analog_.size(); ++i) {
            const sr_channel_group *cg = GroupOf(sdi_, analog_[i]);
            groups_.push_back(cg);
            InstrumentChannel &ch = info.analog[i];
            ch.voltsPerDiv = ListRationals(sdi_, cg, SR_CONF_VDIV);
            ch.couplings = ListStrings(sdi_, cg, SR_CONF_COUPLING);
            // A generator's peak is its amplitude plus the size of its offset: amplitude 5 and
            // offset -2 give 7 V. Values the device doesn't have count as 0.
            if (cg)
                ch.largestVolts = std::abs(GetDouble(sdi_, cg, SR_CONF_AMPLITUDE)) +
                                  std::abs(GetDouble(sdi_, cg, SR_CONF_OFFSET));
        }
        channels_ = info.analog;
        GetInt(sdi_, nullptr, SR_CONF_NUM_VDIV, info.divisions);
        GetInt(sdi_, nullptr, SR_CONF_NUM_HDIV, info.horizontalDivisions);
        GVariant *gv = nullptr;
        if (sr_config_list(sr_dev_inst_driver_get(sdi_), sdi_, nullptr, SR_CONF_SAMPLERATE, &gv) == SR_OK && gv) {
            // A driver gives either a list of rates or a min/max/step triple. The triple is used
            // only when the list is empty, and a missing step is taken as 1.
            info.rates = UintArray(gv, "samplerates");
            const std::vector<uint64_t> steps = UintArray(gv, "samplerate-steps");
            if (info.rates.empty() && steps.size() >= 2) {
                info.rateMin = steps[0];
                info.rateMax = steps[1];
                info.rateStep = steps.size() > 2 ? steps[2] : 1;
            }
            g_variant_unref(gv);
        }
        info.sampleRateSettable = CanSet(sdi_, nullptr, SR_CONF_SAMPLERATE);
        info.timebases = ListRationals(sdi_, nullptr, SR_CONF_TIMEBASE);
        // Kept here because Apply and RateForTimebase are given only indices; the trigger lists
        // below are kept for the same reason.
        timebases_ = info.timebases;
        info.triggerSources = ListStrings(sdi_, nullptr, SR_CONF_TRIGGER_SOURCE);
        info.triggerSlopes = ListStrings(sdi_, nullptr, SR_CONF_TRIGGER_SLOPE);
        triggerSources_ = info.triggerSources;
        triggerSlopes_ = info.triggerSlopes;
        info.triggerLevel = CanSet(sdi_, nullptr, SR_CONF_TRIGGER_LEVEL);
        info.triggerPosition = CanSet(sdi_, nullptr, SR_CONF_HORIZ_TRIGGERPOS);
        info.limitSamples = canLimitSamples_ = CanSet(sdi_, nullptr, SR_CONF_LIMIT_SAMPLES);
        info.limitFrames = canLimitFrames_ = CanSet(sdi_, nullptr, SR_CONF_LIMIT_FRAMES);
    }

    // Iterates our context until `done` or `timeoutMs` passed.
    template <typename Done> void Iterate(int timeoutMs, Done done)
    {
        // No context exists before the first Start, so there is nothing to wait for.
        if (!main_)
            return;
        bool timedOut = false;
        // At least 1 ms, so a zero or negative timeout still gives the context a chance to run.
        GSource *timer = g_timeout_source_new(static_cast<guint>(std::max(timeoutMs, 1)));
        g_source_set_callback(
            timer,
            [](gpointer flag) -> gboolean {
                *static_cast<bool *>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        // The timer sits on the same context, so its expiry wakes an iteration that is blocked
        // waiting for the device.
        g_source_attach(timer, main_);
        g_main_context_push_thread_default(main_);
        // The clock bounds the loop too, should the context not be ours to run.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(std::max(timeoutMs, 1) + 50);
        // The blocking iteration sleeps until a source is ready, and `done` is checked again after
        // each one. The clock's limit lies 50 ms past the timer's, so normally the timer ends the
        // wait: 100 ms against 150.
        while (!timedOut && !done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(main_, TRUE);
        g_main_context_pop_thread_default(main_);
        // The timer writes to a flag on this stack frame, so it must be taken off the context
        // before returning. The unref then drops the reference from its creation.
        g_source_destroy(timer);
        g_source_unref(timer);
    }

    // Called from the session's context while Iterate pumps it, so the loop sees ended_ at its
    // next check.
    static void Stopped(void *self) { static_cast<SigrokInstrument *>(self)->ended_ = true; }

    static void Feed(const sr_dev_inst *, const sr_datafeed_packet *packet, void *data)
    {
        auto *self = static_cast<SigrokInstrument *>(data);
        // Stop clears the sink before it asks for the end, so packets that still arrive while the
        // session winds down are dropped here.
        if (!self->sink_)
            return;
        switch (packet->type) {
        case SR_DF_FRAME_BEGIN:
            self->sink_->FrameBegins();
            break;
        case SR_DF_ANALOG:
            self->Analog(*static_cast<const sr_datafeed_analog *>(packet->payload));
            break;
        default:
            break;
        }
    }

    void Analog(const sr_datafeed_analog &analog)
    {
        if (!analog.meaning || analog.num_samples == 0)
            return;
        const guint channels = g_slist_length(analog.meaning->channels);
        if (channels == 0)
            return;
        // A packet may carry several channels, with their samples interleaved, so the buffer needs
        // samples times channels floats. The vector is a member so that its memory is reused from
        // packet to packet.
        buffer_.resize(static_cast<size_t>(analog.num_samples) * channels);
        if (sr_analog_to_float(&analog, buffer_.data()) != SR_OK)
            return;
        guint k = 0;
        for (GSList *l = analog.meaning->channels; l; l = l->next, ++k) {
            const auto *ch = static_cast<const sr_channel *>(l->data);
            int which = -1;
            // Finds which of the two chosen channels this is. If both name the same one, the
            // samples go to the first only; channels that were not chosen are skipped.
            for (int c = 0; c < 2 && which < 0; ++c)
                if (static_cast<size_t>(settings_.channel[c]) < analog_.size() &&
                    analog_[static_cast<size_t>(settings_.channel[c])] == ch)
                    which = c;
            if (which < 0)
                continue;
            const float *samples = buffer_.data();
            // Picks one channel out of the interleaved data: with 2 channels and k = 1 it takes
            // elements 1, 3, 5 and so on. A single channel is passed on without a copy.
            if (channels > 1) {
                one_.resize(analog.num_samples);
                for (uint32_t i = 0; i < analog.num_samples; ++i)
                    one_[i] = buffer_[static_cast<size_t>(i) * channels + k];
                samples = one_.data();
            }
            sink_->Samples(which, samples, analog.num_samples);
            // Counts one channel only, the first or, when that is off, the second. Otherwise two
            // channels would reach the limit after half the samples.
            if (which == 0 || !settings_.enabled[0])
                received_ += analog.num_samples;
        }
        gotData_ = true;
    }

    sr_context *ctx_ = nullptr;
    // Drivers already initialised in ctx_; kept across scans.
    std::set<sr_dev_driver *> initialised_;
    // Owned by their drivers and valid until the next ClearScan.
    std::vector<sr_dev_inst *> found_;
    std::string scanFault_;
    // Options from the device string that were not used for scanning; each entry holds a reference
    // that ClearScan gives back.
    std::vector<DeviceOption> deviceOptions_;
    sr_dev_inst *sdi_ = nullptr;
    std::vector<sr_channel *> analog_;
    std::vector<const sr_channel_group *> groups_;
    std::vector<InstrumentChannel> channels_;
    std::vector<Rational> timebases_;
    std::vector<std::string> triggerSources_, triggerSlopes_;
    bool canLimitSamples_ = false, canLimitFrames_ = false;
    // last_ is what the device was last given and counts only while haveLast_ is set; settings_
    // describes the acquisition and stays valid when haveLast_ is cleared.
    InstrumentSettings last_, settings_;
    bool haveLast_ = false;

    GMainContext *main_ = nullptr;
    sr_session *session_ = nullptr;
    SampleSink *sink_ = nullptr;
    bool running_ = false, ended_ = false, failed_ = false, stopAsked_ = false, gotData_ = false;
    uint64_t received_ = 0;
    // Scratch space for Analog; the pointer handed to the sink is overwritten by the next packet
    // or channel.
    std::vector<float> buffer_, one_;
};

} // namespace

std::unique_ptr<Instrument> MakeSigrokInstrument() { return std::make_unique<SigrokInstrument>(); }

} // namespace traxisdrv
