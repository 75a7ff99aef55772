#pragma once
// The platform's list of input methods the user can switch to.
namespace tavo::fe {

class InputSources {
  public:
    virtual ~InputSources() = default;
    // Makes this input method known to the platform's input source service so the user can
    // select it. False when the service cannot be reached or refuses; the caller logs and goes
    // on, since an already known input method keeps working. Main thread.
    virtual bool registerInputMethod() = 0;
};

}  // namespace tavo::fe
