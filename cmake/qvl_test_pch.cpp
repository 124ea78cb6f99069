// Carries the precompiled header that every test target reuses (qvl_test_code in QvlTesting.cmake).
