// Threads and locks for the device layer's polling threads. A thread is
// stopped cooperatively: ThreadKill raises the thread's stop flag, wakes it
// from ThreadSleep and joins it, so a thread procedure that can be killed
// polls ThreadStopRequested and sleeps only through ThreadSleep. Every
// procedure accepts NIL and then does nothing.
#pragma once

#include <cstdint>

struct ThreadRecord;
using ThreadHandle = ThreadRecord*;

struct MutexRecord;
using MutexHandle = MutexRecord*;

// NIL when the thread cannot be created. The second value is not used.
ThreadHandle ThreadStart(void (*procedure)(), void* unused = nullptr);
// Both wait until the thread has ended and set the handle to NIL; from the
// thread itself they do nothing.
void ThreadEnd(ThreadHandle& thread);
void ThreadKill(ThreadHandle& thread);

// For the running thread procedure: TRUE once ThreadKill asked it to stop
// (FALSE on threads not started by ThreadStart).
bool ThreadStopRequested();
// Sleeps the running thread; a stop request ends the sleep early. TRUE when
// the whole time was slept.
bool ThreadSleep(double seconds);

// A plain, non-recursive lock; NIL when its memory cannot be had.
MutexHandle Mutex_Create();
void Mutex_Destroy(MutexHandle& mutex);
void Mutex_Lock(MutexHandle mutex);
void Mutex_Release(MutexHandle mutex);
