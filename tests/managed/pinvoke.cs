// How a managed wrapper reaches the library: P/Invoke of the flat interface, with a delegate as the
// read function of a stream. Exits with 0 when every step gives what it should.
using System;
using System.Runtime.InteropServices;
using System.Text;

static class PInvoke {
  const string Library = "Quexon.Native64";
  const int Ok = 1;
  const int ImplicitLittleEndian = 100;
  const uint PatientName = 0x00100010;

  [UnmanagedFunctionPointer(CallingConvention.Winapi)]
  delegate int StreamReadFn(int msgID, IntPtr userInfo, int isFirst, ref uint size,
                            ref IntPtr data, ref int isLast);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Library_Initialization(IntPtr config, IntPtr dictionary, IntPtr reserved);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Library_Release();
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Open_Empty_Message(out int msgID);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Free_Message(ref int msgID);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Stream_To_Message(int msgID, uint startTag, uint stopTag, int syntax,
                                         out uint errorTag, IntPtr userInfo, StreamReadFn read);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern int QX_Get_Value_To_String(int msgID, uint tag, UIntPtr size, StringBuilder value);
  [DllImport(Library, CallingConvention = CallingConvention.Winapi)]
  static extern IntPtr QX_Error_Message(int status);

  // (0010,0010) PN "DOE^JOHN" in implicit VR little endian, handed over in two blocks.
  static readonly byte[][] Blocks = {
    new byte[] {0x10, 0x00, 0x10, 0x00, 0x08, 0x00},
    new byte[] {0x00, 0x00, (byte)'D', (byte)'O', (byte)'E', (byte)'^', (byte)'J', (byte)'O',
                (byte)'H', (byte)'N'},
  };
  static int next;
  static int calls;
  static GCHandle pinned;

  static int Read(int msgID, IntPtr userInfo, int isFirst, ref uint size, ref IntPtr data,
                  ref int isLast) {
    ++calls;
    if (isFirst != 0) next = 0;
    if (pinned.IsAllocated) pinned.Free();
    pinned = GCHandle.Alloc(Blocks[next], GCHandleType.Pinned);
    data = pinned.AddrOfPinnedObject();
    size = (uint)Blocks[next].Length;
    isLast = ++next == Blocks.Length ? 1 : 0;
    return Ok;
  }

  static void Check(int status, string step) {
    if (status == Ok) return;
    Console.Error.WriteLine("{0}: {1} ({2})", step, status,
                            Marshal.PtrToStringAnsi(QX_Error_Message(status)));
    Environment.Exit(1);
  }

  static int Main() {
    Check(QX_Library_Initialization(IntPtr.Zero, IntPtr.Zero, IntPtr.Zero), "initialization");
    int id;
    Check(QX_Open_Empty_Message(out id), "open");
    StreamReadFn read = Read;  // held here, so that it outlives the call
    uint errorTag;
    Check(QX_Stream_To_Message(id, 0, uint.MaxValue, ImplicitLittleEndian, out errorTag,
                               IntPtr.Zero, read), "decode");
    var name = new StringBuilder(64);
    Check(QX_Get_Value_To_String(id, PatientName, (UIntPtr)name.Capacity, name), "read");
    Check(QX_Free_Message(ref id), "free");
    Check(QX_Library_Release(), "release");
    GC.KeepAlive(read);
    if (pinned.IsAllocated) pinned.Free();
    if (name.ToString() != "DOE^JOHN" || calls != Blocks.Length || id != -1) {
      Console.Error.WriteLine("read {0} in {1} calls, id {2}", name, calls, id);
      return 1;
    }
    Console.WriteLine("A C# program read {0} through a delegate in {1} blocks", name, calls);
    return 0;
  }
}
