// Flags a target runs with unless the command line says otherwise: they go in ahead of
// the command line's own, and libFuzzer takes the last value it reads for a flag. So the
// smoke run, scripts/fuzz-long and a run by hand all fuzz alike.
//
// The entropic schedule's bookkeeping (the rarest features' frequencies, updated for
// every feature of every input) took 25 to 40 % of the deep targets' time with its
// defaults (100 rarest features, threshold 255): tracking the 20 rarest features with a
// threshold of 32 keeps the schedule and halves that cost. Scaling each input's energy
// by its execution time then mutates the quick inputs more: event_apply and
// frames_replay ran two and three times as many inputs in the same 300 s, and gained
// more features (scripts/fuzz-long, and runs with and without each flag side by side).
#pragma once

#include <vector>

inline void PrependDefaultFlags(int* argc, char*** argv) {
    static const char* const kFlags[] = {"-entropic_number_of_rarest_features=20",
                                         "-entropic_feature_frequency_threshold=32",
                                         "-entropic_scale_per_exec_time=1"};
    static std::vector<char*> args;
    args.assign(*argv, *argv + 1);
    for (const char* flag : kFlags) args.push_back(const_cast<char*>(flag));
    args.insert(args.end(), *argv + 1, *argv + *argc);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
}
