// Sets an environment variable for the length of a scope and puts the old
// value (or its absence) back.  A change of TZ also re-reads the zone.
#ifndef TRVTEST_ENVSETTING_H
#define TRVTEST_ENVSETTING_H

#include <cstdlib>
#include <ctime>
#include <string>

namespace trvtest {

class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, value, 1);
        refresh();
    }
    ~EnvSetting()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
        refresh();
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    void refresh() const
    {
        if (name_ == "TZ")
            tzset();
    }

    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace trvtest

#endif
