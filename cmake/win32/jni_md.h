/* The machine-dependent part of jni.h for 32-bit Windows, as a Windows JDK defines it: the
 * JDK on the build machine ships only its own platform's version. Put this directory before
 * the JDK's include directory (and leave out the JDK's platform subdirectory). */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#ifdef __cplusplus
static_assert(sizeof(jint) == 4, "jint is 32 bits");
static_assert(sizeof(jlong) == 8, "jlong is 64 bits");
#endif

#endif
