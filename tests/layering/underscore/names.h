// Stand-in header for the naming check: each line marked "found" must be
// listed, nothing else.
#pragma once

#include <functional>

#define _BAD_MACRO 1  // found

namespace stand_in {

struct Plain {
    double _weight = 0.0;  // found
    int count = 0;
    void _helper();  // found

private:
    int _hidden = 0;
};

class Closed {
    int _default_private = 0;

public:
    Closed() : _default_private{1}, _other(2) {}
    std::function<void(int)> callback;
    double area() const { return _other * 2.0; }
    int _open;  // found

protected:
    void _for_subclasses();

signals:
    void _changed();  // found

private:
    struct Nested {
        int _inner;  // found
    };
    class Inner {
        int _secret;

    public:
        int _exposed;  // found
    };
    double _other;
    const char* _text = "_in_a_string __not_a_name";
};

template <class T>
T _free_template(T value);  // found
inline int _free_inline() { return 1; }  // found
inline int keeps_name(int _argument) { return _argument; }
int _Reserved_name = 0;  // found
int double__underscore = 0;  // found

}  // namespace stand_in
